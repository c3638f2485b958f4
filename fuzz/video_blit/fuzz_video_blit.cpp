#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/d3d11.h"
#include "platform/linux/d3d/texture.h"
#include "platform/linux/video/video_kernels.h"

namespace {

// Reads the fuzzer's bytes as the blit's settings; zeros once they run out.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint32_t u32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | byte();
        return v;
    }
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    int range(int lo, int hi) {
        const std::uint32_t v = static_cast<std::uint32_t>(byte()) << 8 | byte();
        return lo + static_cast<int>(v % static_cast<std::uint32_t>(hi - lo + 1));
    }
    // Mostly coordinates near the surfaces, sometimes anything at all.
    LONG coordinate() {
        const std::uint8_t kind = byte();
        if (kind < 200) return range(-40, 200);
        return static_cast<LONG>(u32());
    }
    RECT rect() { return RECT{coordinate(), coordinate(), coordinate(), coordinate()}; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

template <typename T>
struct Ref {
    T* p = nullptr;
    ~Ref() {
        if (p != nullptr) p->Release();
    }
    void** put() { return reinterpret_cast<void**>(&p); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const int sw = in.range(1, 160), sh = in.range(1, 160);
    const int dw = 2 * in.range(1, 80), dh = 2 * in.range(1, 80);
    const std::uint8_t flags = in.byte();
    const RECT source = in.rect(), dest = in.rect(), target = in.rect();
    D3D11_VIDEO_COLOR background{};
    background.RGBA = D3D11_VIDEO_COLOR_RGBA{in.byte() / 200.0f, in.byte() / 200.0f, in.byte() / 200.0f, 1.0f};
    const DXGI_COLOR_SPACE_TYPE inputs[] = {DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709,
                                            DXGI_COLOR_SPACE_RGB_STUDIO_G22_NONE_P709,
                                            DXGI_COLOR_SPACE_YCBCR_STUDIO_G22_LEFT_P709};
    const DXGI_COLOR_SPACE_TYPE outputs[] = {DXGI_COLOR_SPACE_YCBCR_STUDIO_G22_LEFT_P709,
                                             DXGI_COLOR_SPACE_YCBCR_FULL_G22_LEFT_P601,
                                             DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709};
    const DXGI_COLOR_SPACE_TYPE inputSpace = inputs[in.byte() % 3], outputSpace = outputs[in.byte() % 3];

    Ref<ID3D11Device> device;
    Ref<ID3D11DeviceContext> context;
    D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                      reinterpret_cast<ID3D11Device**>(device.put()), nullptr,
                      reinterpret_cast<ID3D11DeviceContext**>(context.put()));
    Ref<ID3D11VideoDevice> video;
    Ref<ID3D11VideoContext1> vc;
    device.p->QueryInterface(iidOf<ID3D11VideoDevice>(), video.put());
    context.p->QueryInterface(iidOf<ID3D11VideoContext1>(), vc.put());
    D3D11_VIDEO_PROCESSOR_CONTENT_DESC content{};
    content.InputWidth = content.OutputWidth = static_cast<UINT>(dw);
    content.InputHeight = content.OutputHeight = static_cast<UINT>(dh);
    Ref<ID3D11VideoProcessorEnumerator> enumerator;
    Ref<ID3D11VideoProcessor> processor;
    video.p->CreateVideoProcessorEnumerator(&content,
                                            reinterpret_cast<ID3D11VideoProcessorEnumerator**>(enumerator.put()));
    video.p->CreateVideoProcessor(enumerator.p, 0, reinterpret_cast<ID3D11VideoProcessor**>(processor.put()));
    vc.p->VideoProcessorSetStreamColorSpace1(processor.p, 0, inputSpace);
    vc.p->VideoProcessorSetOutputColorSpace1(processor.p, outputSpace);
    vc.p->VideoProcessorSetStreamSourceRect(processor.p, 0, flags & 1, &source);
    vc.p->VideoProcessorSetStreamDestRect(processor.p, 0, (flags >> 1) & 1, &dest);
    vc.p->VideoProcessorSetOutputTargetRect(processor.p, (flags >> 2) & 1, &target);
    vc.p->VideoProcessorSetOutputBackgroundColor(processor.p, (flags >> 3) & 1, &background);

    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = static_cast<UINT>(sw);
    desc.Height = static_cast<UINT>(sh);
    desc.MipLevels = desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.BindFlags = D3D11_BIND_RENDER_TARGET;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(sw) * sh * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    D3D11_SUBRESOURCE_DATA initial{pixels.data(), static_cast<UINT>(sw * 4), 0};
    Ref<ID3D11Texture2D> inTexture, outTexture;
    device.p->CreateTexture2D(&desc, &initial, reinterpret_cast<ID3D11Texture2D**>(inTexture.put()));
    desc.Width = static_cast<UINT>(dw);
    desc.Height = static_cast<UINT>(dh);
    desc.Format = DXGI_FORMAT_NV12;
    device.p->CreateTexture2D(&desc, nullptr, reinterpret_cast<ID3D11Texture2D**>(outTexture.put()));
    D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC inDesc{};
    inDesc.ViewDimension = D3D11_VPIV_DIMENSION_TEXTURE2D;
    D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC outDesc{};
    outDesc.ViewDimension = D3D11_VPOV_DIMENSION_TEXTURE2D;
    Ref<ID3D11VideoProcessorInputView> inView;
    Ref<ID3D11VideoProcessorOutputView> outView;
    video.p->CreateVideoProcessorInputView(inTexture.p, enumerator.p, &inDesc,
                                           reinterpret_cast<ID3D11VideoProcessorInputView**>(inView.put()));
    video.p->CreateVideoProcessorOutputView(outTexture.p, enumerator.p, &outDesc,
                                            reinterpret_cast<ID3D11VideoProcessorOutputView**>(outView.put()));
    D3D11_VIDEO_PROCESSOR_STREAM stream{};
    stream.Enable = (flags >> 4) & 1 ? FALSE : TRUE;
    stream.pInputSurface = inView.p;

    platform::d3d::Texture* out = platform::d3d::textureFrom(outTexture.p);
    std::vector<std::uint8_t> pictures[3];
    HRESULT results[3];
    int n = 0;
    for (const platform::video::Kernels* kernels :
         {&platform::video::scalarKernels(), platform::video::avx2Kernels(), platform::video::avx512Kernels()}) {
        if (kernels == nullptr) continue;
        platform::video::useKernels(kernels);
        std::memset(out->writableData(), 0x5A, out->size());
        results[n] = vc.p->VideoProcessorBlt(processor.p, outView.p, 0, 1, &stream);
        pictures[n].assign(out->data(), out->data() + out->size());
        ++n;
    }
    platform::video::useKernels(nullptr);
    // Every kernel set must agree with the scalar one on the status and on
    // every byte.
    for (int i = 1; i < n; ++i)
        if (results[i] != results[0] || pictures[i] != pictures[0]) std::abort();
    return 0;
}
