// The objects of the software video processor: the enumerator, the
// processor with its state, and the input and output views. The video
// device makes them, the video context sets their state and blits.
#pragma once

#include "platform/d3d11.h"
#include "platform/faults.h"
#include "platform/linux/d3d/texture.h"
#include "platform/linux/base/band_workers.h"
#include "platform/linux/video/video_blit.h"
#include "platform/linux/video/video_partial.h"

namespace platform::video {

// Whether the processor honours stream rotation, as a driver with
// D3D11_VIDEO_PROCESSOR_FEATURE_CAPS_ROTATION does. A test plays a driver
// without it by failing "VideoProcessor:rotation" always in the fault
// plan: the cap is not reported and the rotation state is ignored.
inline bool rotatesStreams() { return faults::hit("VideoProcessor:rotation") == 0; }

class Enumerator final : public ComObject<ID3D11VideoProcessorEnumerator> {
public:
    explicit Enumerator(const D3D11_VIDEO_PROCESSOR_CONTENT_DESC& desc) : desc_(desc) {}
    HRESULT GetVideoProcessorContentDesc(D3D11_VIDEO_PROCESSOR_CONTENT_DESC* desc) override {
        if (desc == nullptr) return E_POINTER;
        *desc = desc_;
        return S_OK;
    }
    // One input stream, and rotation unless a test plays a driver without
    // it (rotatesStreams).
    HRESULT GetVideoProcessorCaps(D3D11_VIDEO_PROCESSOR_CAPS* caps) override {
        if (caps == nullptr) return E_POINTER;
        if (HRESULT hr = faults::hit("ID3D11VideoProcessorEnumerator::GetVideoProcessorCaps")) return hr;
        *caps = D3D11_VIDEO_PROCESSOR_CAPS{};
        caps->MaxInputStreams = 1;
        caps->MaxStreamStates = 1;
        if (rotatesStreams()) caps->FeatureCaps |= D3D11_VIDEO_PROCESSOR_FEATURE_CAPS_ROTATION;
        return S_OK;
    }

protected:
    HRESULT queryExtra(REFIID riid, void** object) override;

private:
    D3D11_VIDEO_PROCESSOR_CONTENT_DESC desc_;
};

struct OptionalRect {
    bool enabled = false;
    RECT rect{0, 0, 0, 0};
};

class Processor final : public ComObject<ID3D11VideoProcessor> {
public:
    OptionalRect sourceRect;
    OptionalRect destRect;
    OptionalRect targetRect;
    BOOL backgroundYCbCr = FALSE;
    D3D11_VIDEO_COLOR background{};  // opaque black until set
    // Without colour-space calls the processor does what a driver does by
    // default: full-range RGB in, BT.601 studio-range YCbCr out.
    DXGI_COLOR_SPACE_TYPE inputSpace = DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709;
    DXGI_COLOR_SPACE_TYPE outputSpace = DXGI_COLOR_SPACE_YCBCR_STUDIO_G22_LEFT_P601;
    // A driver may add processing of its own (noise reduction, edge
    // enhancement) to a stream until told not to; ours adds none, but keeps
    // whether it was told.
    BOOL autoProcessing = TRUE;
    int quarterTurns = 0;  // clockwise stream rotation
    // One per band of a conversion that runs in bands side by side.
    Blitter blitters[base::kMostBands];
    std::vector<d3d::Area> bandScratch[base::kMostBands];
    ConversionMemory conversions;
    std::vector<std::uint8_t> rotated;  // the turned source of the last blit
    std::vector<d3d::Area> areasScratch;

protected:
    HRESULT queryExtra(REFIID riid, void** object) override;
};

// A view holds a reference to its texture for as long as it lives.
template <typename Interface, typename Desc>
class View final : public ComObject<Interface> {
public:
    View(d3d::Texture* texture, const Desc& desc) : texture_(texture), desc_(desc) { texture_->AddRef(); }
    void GetDesc(Desc* desc) override {
        if (desc != nullptr) *desc = desc_;
    }
    void GetResource(ID3D11Resource** resource) override {
        if (resource == nullptr) return;
        texture_->AddRef();
        *resource = texture_;
    }
    d3d::Texture* texture() const { return texture_; }

protected:
    ~View() override { texture_->Release(); }
    HRESULT queryExtra(REFIID riid, void** object) override {
        if (riid == IID_ID3D11View || riid == IID_ID3D11DeviceChild) {
            *object = static_cast<Interface*>(this);
            this->AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }

private:
    d3d::Texture* texture_;
    Desc desc_;
};

using InputView = View<ID3D11VideoProcessorInputView, D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC>;
using OutputView = View<ID3D11VideoProcessorOutputView, D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC>;

// The objects behind interface pointers, or null for foreign ones.
Enumerator* enumeratorFrom(ID3D11VideoProcessorEnumerator* enumerator);
Processor* processorFrom(ID3D11VideoProcessor* processor);
InputView* inputViewFrom(ID3D11VideoProcessorInputView* view);
OutputView* outputViewFrom(ID3D11VideoProcessorOutputView* view);

}  // namespace platform::video
