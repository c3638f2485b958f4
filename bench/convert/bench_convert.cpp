// BGRA to NV12, one thread: the software video processor (through the same
// VideoProcessorBlt the sender calls for each picture), libswscale set to
// BT.709 full range in and studio range out with bilinear scaling, libyuv's
// ARGBToNV12 as a speed reference (BT.601, equal size only), and memcpy of
// as many bytes as a conversion reads plus writes (and of half as many, the
// same memory traffic).
//
// Cases: 1920x1080 at equal size; 1366x768 letterboxed into 1920x1080
// (drawn into 1920x1078, two black rows below); 1365x768 onto 1364x768;
// 3840x2160 at equal size.
//
// The processor converts only the rows that changed since its previous
// conversion into the same texture: Processor* convert the whole picture
// each time (every row counts as changed), ProcessorScene* only the rows
// the demo scene of the pipeline benchmark changes per frame (its time
// stamp, clock, moving rectangle and scrolling line: about 430 rows).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}
#ifdef VYM_HAVE_LIBYUV
#include <libyuv.h>
#endif

#include "platform/d3d11.h"
#include "platform/linux/d3d/texture.h"
#include "platform/linux/video/video_kernels.h"

namespace {

struct Case {
    int sw, sh, pw, ph;
    RECT dest;
    bool rects;
};
const Case kCases[] = {
    {1920, 1080, 1920, 1080, {0, 0, 1920, 1080}, false},
    {1366, 768, 1920, 1080, {0, 0, 1920, 1078}, true},
    {1365, 768, 1364, 768, {0, 0, 1364, 768}, false},
    {3840, 2160, 3840, 2160, {0, 0, 3840, 2160}, false},
};

// The rows the demo scene paints in one frame, across a desktop `width` x
// `height`.
std::vector<platform::d3d::Area> sceneRows(int width, int height) {
    const UINT w = static_cast<UINT>(width), h = static_cast<UINT>(height);
    return {{0, 0, w, 8}, {0, 86, w, 350}, {0, 400, w, 540}, {0, h - 116, w, h - 92}};
}

template <typename T>
struct Ref {
    T* p = nullptr;
    ~Ref() {
        if (p != nullptr) p->Release();
    }
    T** put() { return &p; }
    T* operator->() const { return p; }
};

std::vector<std::uint8_t> noise(std::size_t bytes) {
    std::vector<std::uint8_t> v(bytes);
    std::mt19937 rng(1);
    for (auto& b : v) b = static_cast<std::uint8_t>(rng());
    return v;
}

std::int64_t bytesMoved(const Case& c) {
    return static_cast<std::int64_t>(c.sw) * c.sh * 4 + static_cast<std::int64_t>(c.pw) * c.ph * 3 / 2;
}

void runProcessor(benchmark::State& state, const platform::video::Kernels* kernels, bool scene = false) {
    const Case& c = kCases[state.range(0)];
    platform::video::useKernels(kernels);
    Ref<ID3D11Device> device;
    Ref<ID3D11DeviceContext> context;
    D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, device.put(),
                      nullptr, context.put());
    Ref<ID3D11VideoDevice> video;
    Ref<ID3D11VideoContext1> vc;
    device->QueryInterface(iidOf<ID3D11VideoDevice>(), reinterpret_cast<void**>(video.put()));
    context->QueryInterface(iidOf<ID3D11VideoContext1>(), reinterpret_cast<void**>(vc.put()));
    D3D11_VIDEO_PROCESSOR_CONTENT_DESC content{};
    content.InputFrameRate = content.OutputFrameRate = DXGI_RATIONAL{60, 1};
    content.InputWidth = content.OutputWidth = static_cast<UINT>(c.pw);
    content.InputHeight = content.OutputHeight = static_cast<UINT>(c.ph);
    Ref<ID3D11VideoProcessorEnumerator> enumerator;
    Ref<ID3D11VideoProcessor> processor;
    video->CreateVideoProcessorEnumerator(&content, enumerator.put());
    video->CreateVideoProcessor(enumerator.p, 0, processor.put());
    vc->VideoProcessorSetStreamColorSpace1(processor.p, 0, DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709);
    vc->VideoProcessorSetOutputColorSpace1(processor.p, DXGI_COLOR_SPACE_YCBCR_STUDIO_G22_LEFT_P709);
    if (c.rects) {
        RECT source{0, 0, c.sw, c.sh}, target{0, 0, c.pw, c.ph};
        vc->VideoProcessorSetStreamSourceRect(processor.p, 0, TRUE, &source);
        vc->VideoProcessorSetStreamDestRect(processor.p, 0, TRUE, &c.dest);
        vc->VideoProcessorSetOutputTargetRect(processor.p, TRUE, &target);
    }
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = static_cast<UINT>(c.sw);
    desc.Height = static_cast<UINT>(c.sh);
    desc.MipLevels = desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
    const auto pixels = noise(static_cast<std::size_t>(c.sw) * c.sh * 4);
    D3D11_SUBRESOURCE_DATA data{pixels.data(), static_cast<UINT>(c.sw * 4), 0};
    Ref<ID3D11Texture2D> in, out;
    device->CreateTexture2D(&desc, &data, in.put());
    desc.Width = static_cast<UINT>(c.pw);
    desc.Height = static_cast<UINT>(c.ph);
    desc.Format = DXGI_FORMAT_NV12;
    desc.BindFlags = D3D11_BIND_RENDER_TARGET;
    device->CreateTexture2D(&desc, nullptr, out.put());
    D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC inDesc{};
    inDesc.ViewDimension = D3D11_VPIV_DIMENSION_TEXTURE2D;
    D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC outDesc{};
    outDesc.ViewDimension = D3D11_VPOV_DIMENSION_TEXTURE2D;
    Ref<ID3D11VideoProcessorInputView> inView;
    Ref<ID3D11VideoProcessorOutputView> outView;
    video->CreateVideoProcessorInputView(in.p, enumerator.p, &inDesc, inView.put());
    video->CreateVideoProcessorOutputView(out.p, enumerator.p, &outDesc, outView.put());
    D3D11_VIDEO_PROCESSOR_STREAM stream{};
    stream.Enable = TRUE;
    stream.pInputSurface = inView.p;
    platform::d3d::Texture* input = platform::d3d::textureFrom(in.p);
    const platform::d3d::Texture* output = platform::d3d::textureFrom(out.p);
    const std::vector<platform::d3d::Area> changed = sceneRows(c.sw, c.sh);
    for (auto _ : state) {
        if (scene)
            for (const auto& band : changed) input->noteWritten(band);
        else
            input->noteWritten(input->rows(0, input->storageRows()));
        if (FAILED(vc->VideoProcessorBlt(processor.p, outView.p, 0, 1, &stream))) state.SkipWithError("blit failed");
        benchmark::DoNotOptimize(output->data());
        benchmark::ClobberMemory();
    }
    // The traffic of a whole conversion, also for the partial ones, so that
    // the rates compare.
    state.SetBytesProcessed(state.iterations() * bytesMoved(c));
    platform::video::useKernels(nullptr);
}

void Processor(benchmark::State& state) { runProcessor(state, nullptr); }
void ProcessorScene(benchmark::State& state) { runProcessor(state, nullptr, true); }
void ProcessorScalar(benchmark::State& state) { runProcessor(state, &platform::video::scalarKernels()); }
void ProcessorAvx2(benchmark::State& state) {
    if (platform::video::avx2Kernels() == nullptr) {
        state.SkipWithError("no AVX2");
        return;
    }
    runProcessor(state, platform::video::avx2Kernels());
}

void Swscale(benchmark::State& state) {
    const Case& c = kCases[state.range(0)];
    const int dw = c.dest.right - c.dest.left, dh = c.dest.bottom - c.dest.top;
    SwsContext* sws =
        sws_getContext(c.sw, c.sh, AV_PIX_FMT_BGRA, dw, dh, AV_PIX_FMT_NV12, SWS_BILINEAR, nullptr, nullptr, nullptr);
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(sws, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    const auto pixels = noise(static_cast<std::size_t>(c.sw) * c.sh * 4);
    const int pitch = (c.pw + 63) / 64 * 64;
    std::vector<std::uint8_t> luma(static_cast<std::size_t>(pitch) * c.ph),
        chroma(static_cast<std::size_t>(pitch) * c.ph / 2);
    const std::uint8_t* src[1] = {pixels.data()};
    const int srcStride[1] = {c.sw * 4};
    std::uint8_t* dst[2] = {luma.data(), chroma.data()};
    const int dstStride[2] = {pitch, pitch};
    for (auto _ : state) {
        sws_scale(sws, src, srcStride, 0, c.sh, dst, dstStride);
        // The bars below the letterboxed picture.
        for (int y = dh; y < c.ph; ++y) std::memset(luma.data() + static_cast<std::size_t>(y) * pitch, 16, c.pw);
        for (int y = dh / 2; y < c.ph / 2; ++y)
            std::memset(chroma.data() + static_cast<std::size_t>(y) * pitch, 128, c.pw);
        benchmark::DoNotOptimize(luma.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * bytesMoved(c));
    sws_freeContext(sws);
}

#ifdef VYM_HAVE_LIBYUV
void Libyuv(benchmark::State& state) {
    const Case& c = kCases[state.range(0)];
    const auto pixels = noise(static_cast<std::size_t>(c.sw) * c.sh * 4);
    const int pitch = (c.pw + 63) / 64 * 64;
    std::vector<std::uint8_t> luma(static_cast<std::size_t>(pitch) * c.ph),
        chroma(static_cast<std::size_t>(pitch) * c.ph / 2);
    for (auto _ : state) {
        libyuv::ARGBToNV12(pixels.data(), c.sw * 4, luma.data(), pitch, chroma.data(), pitch, c.sw, c.sh);
        benchmark::DoNotOptimize(luma.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * bytesMoved(c));
}
#endif

void copyBytes(benchmark::State& state, std::size_t bytes) {
    const auto from = noise(bytes);
    std::vector<std::uint8_t> to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

// The floor: a copy of as many bytes as the conversion reads plus writes.
void Memcpy(benchmark::State& state) { copyBytes(state, static_cast<std::size_t>(bytesMoved(kCases[state.range(0)]))); }
// For comparison, a copy with the same memory traffic as the conversion
// (half as many bytes, each read once and written once).
void MemcpySameTraffic(benchmark::State& state) {
    copyBytes(state, static_cast<std::size_t>(bytesMoved(kCases[state.range(0)]) / 2));
}

// Argument: 0 equal size 1920x1080, 1 letterbox 1366x768 -> 1920x1080,
// 2 1365x768 -> 1364x768, 3 equal size 3840x2160.
BENCHMARK(Processor)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(ProcessorScene)->Arg(0)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(ProcessorAvx2)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(ProcessorScalar)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(Swscale)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
#ifdef VYM_HAVE_LIBYUV
BENCHMARK(Libyuv)->Arg(0)->Unit(benchmark::kMicrosecond);
#endif
BENCHMARK(Memcpy)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(MemcpySameTraffic)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
