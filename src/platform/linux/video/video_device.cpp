// ID3D11VideoDevice of the software video processor: it makes the
// enumerator, the processor and the views, and refuses what the converter
// cannot work on (a view on a texture of the wrong format, a size it cannot
// hold) with a status instead of failing later in the blit.
#include "platform/faults.h"
#include "platform/linux/d3d/video_seam.h"
#include "platform/linux/video/video_objects.h"

namespace platform::video {

namespace {

// The limit is inclusive: a side of 16384 passes and 16385 is refused.
constexpr UINT kMaxSize = 16384;

// The sides are unsigned, so a negative number converted on the way in arrives as a huge value and
// fails the upper bound.
bool validSize(UINT width, UINT height) { return width > 0 && height > 0 && width <= kMaxSize && height <= kMaxSize; }

// Each Create method works in the same order: check the result pointer, null it, ask the fault
// hook, validate, then construct. After the first check, a failed call therefore leaves the caller
// holding null rather than a stale pointer.
class VideoDevice final : public ComObject<ID3D11VideoDevice> {
public:
    // The reference taken here is given back in the destructor; the device must not be null, which
    // createVideoDevice ensures.
    explicit VideoDevice(ID3D11Device* device) : device_(device) { device_->AddRef(); }

    HRESULT CreateVideoProcessorEnumerator(const D3D11_VIDEO_PROCESSOR_CONTENT_DESC* desc,
                                           ID3D11VideoProcessorEnumerator** enumerator) override {
        if (enumerator == nullptr) return E_POINTER;
        *enumerator = nullptr;
        if (HRESULT hr = faults::hit("ID3D11VideoDevice::CreateVideoProcessorEnumerator")) return hr;
        // The null test has to come first, since the size checks read through desc. Input and
        // output sizes are checked separately, so 1920x1080 to 1280x0 is refused for its output
        // alone.
        if (desc == nullptr || !validSize(desc->InputWidth, desc->InputHeight) ||
            !validSize(desc->OutputWidth, desc->OutputHeight))
            return E_INVALIDARG;
        *enumerator = new Enumerator(*desc);
        return S_OK;
    }

    // The enumerator is only checked for its kind; nothing from it reaches the new processor,
    // which takes its rectangles and colour spaces later from the context's setters.
    HRESULT CreateVideoProcessor(ID3D11VideoProcessorEnumerator* enumerator, UINT rateConversionIndex,
                                 ID3D11VideoProcessor** processor) override {
        if (processor == nullptr) return E_POINTER;
        *processor = nullptr;
        if (HRESULT hr = faults::hit("ID3D11VideoDevice::CreateVideoProcessor")) return hr;
        // One rate conversion is offered: none.
        if (enumeratorFrom(enumerator) == nullptr || rateConversionIndex != 0) return E_INVALIDARG;
        *processor = new Processor();
        return S_OK;
    }

    HRESULT CreateVideoProcessorInputView(ID3D11Resource* resource, ID3D11VideoProcessorEnumerator* enumerator,
                                          const D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC* desc,
                                          ID3D11VideoProcessorInputView** view) override {
        if (view == nullptr) return E_POINTER;
        *view = nullptr;
        if (HRESULT hr = faults::hit("ID3D11VideoDevice::CreateVideoProcessorInputView")) return hr;
        d3d::Texture* texture = d3d::textureFrom(resource);
        // Rejects a resource or enumerator that the lookups do not recognise, before texture and
        // desc are dereferenced below.
        if (texture == nullptr || enumeratorFrom(enumerator) == nullptr || desc == nullptr) return E_INVALIDARG;
        // VideoProcessorBlt reads from the start of the texture's data at its full width and
        // height, so a view of another mip or slice could not be honoured.
        if (desc->ViewDimension != D3D11_VPIV_DIMENSION_TEXTURE2D || desc->Texture2D.MipSlice != 0 ||
            desc->Texture2D.ArraySlice != 0 || desc->FourCC != 0)
            return E_INVALIDARG;
        // The converter reads BGRA; the CPU-side staging kind is no input.
        if (texture->desc().Format != DXGI_FORMAT_B8G8R8A8_UNORM || texture->desc().Usage == D3D11_USAGE_STAGING)
            return E_INVALIDARG;
        *view = new InputView(texture, *desc);
        return S_OK;
    }

    HRESULT CreateVideoProcessorOutputView(ID3D11Resource* resource, ID3D11VideoProcessorEnumerator* enumerator,
                                           const D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC* desc,
                                           ID3D11VideoProcessorOutputView** view) override {
        if (view == nullptr) return E_POINTER;
        *view = nullptr;
        if (HRESULT hr = faults::hit("ID3D11VideoDevice::CreateVideoProcessorOutputView")) return hr;
        d3d::Texture* texture = d3d::textureFrom(resource);
        if (texture == nullptr || enumeratorFrom(enumerator) == nullptr || desc == nullptr) return E_INVALIDARG;
        // The output description has no slice field for a plain 2D view, so the mip level is the
        // only one to check; array views already fail on the dimension.
        if (desc->ViewDimension != D3D11_VPOV_DIMENSION_TEXTURE2D || desc->Texture2D.MipSlice != 0) return E_INVALIDARG;
        // The converter writes NV12, and only into render targets.
        if (!texture->isNv12() || (texture->desc().BindFlags & D3D11_BIND_RENDER_TARGET) == 0) return E_INVALIDARG;
        *view = new OutputView(texture, *desc);
        return S_OK;
    }

protected:
    ~VideoDevice() override { device_->Release(); }

private:
    ID3D11Device* device_;  // kept alive while its video interface is
};

}  // namespace

// The cast selects the base whose address the caller will use, as a void pointer carries no type
// to adjust it later.
HRESULT Enumerator::queryExtra(REFIID riid, void** object) {
    if (riid != IID_ID3D11DeviceChild) return E_NOINTERFACE;
    *object = static_cast<ID3D11DeviceChild*>(this);
    // This reference belongs to the caller, whose Release would otherwise drop one it never owned.
    AddRef();
    return S_OK;
}

HRESULT Processor::queryExtra(REFIID riid, void** object) {
    if (riid != IID_ID3D11DeviceChild) return E_NOINTERFACE;
    *object = static_cast<ID3D11DeviceChild*>(this);
    AddRef();
    return S_OK;
}

// The run-time cast gives null for an object of another implementation, which the device's methods
// turn into E_INVALIDARG. No reference is added by this or the three lookups below.
Enumerator* enumeratorFrom(ID3D11VideoProcessorEnumerator* enumerator) {
    return enumerator == nullptr ? nullptr : dynamic_cast<Enumerator*>(enumerator);
}
// On null the context's setters do nothing, as they return no status, while VideoProcessorBlt
// returns E_INVALIDARG.
Processor* processorFrom(ID3D11VideoProcessor* processor) {
    return processor == nullptr ? nullptr : dynamic_cast<Processor*>(processor);
}
// The blit calls this only for an enabled stream; a disabled one draws no input and may carry any
// surface pointer.
InputView* inputViewFrom(ID3D11VideoProcessorInputView* view) {
    return view == nullptr ? nullptr : dynamic_cast<InputView*>(view);
}
OutputView* outputViewFrom(ID3D11VideoProcessorOutputView* view) {
    return view == nullptr ? nullptr : dynamic_cast<OutputView*>(view);
}

ID3D11VideoDevice* createVideoDevice(ID3D11Device* device) {
    // Must precede construction, because the constructor calls AddRef on the device at once.
    if (device == nullptr) return nullptr;
    return new VideoDevice(device);
}

}  // namespace platform::video
