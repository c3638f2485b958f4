// The per-picture work between capture and encoder, without the encoder:
// the new desktop image into the desktop texture, the compose copy, the
// pointer's rows, the conversion, and on the readback path the copy into
// the staging texture, its mapping and the copy into memory the encoder
// takes. As the sender does it, one picture per iteration, with the rows
// the demo scene of the pipeline benchmark changes per frame and a pointer
// that moves down by 3 rows each picture ("scene"), against the same with
// every row changed ("whole", what every picture cost before the textures
// kept a record of written rows).
//
// Arguments: height (1080 or 2160, 16:9); path: 0 readback, 1 GPU texture
// into a ring of four that the encoder reads through the texture's mutable
// accessor (as the x264 transforms do: that counts as a write of every row,
// so each conversion into the ring is whole), 2 the same read through the
// const accessor; rows: 0 whole, 1 scene.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "app/com_ptr.h"
#include "platform/d3d11.h"
#include "platform/linux/d3d/texture.h"

namespace {

using platform::d3d::Area;
using platform::d3d::Texture;

struct PicturePath {
    CP<ID3D11Device> device;
    CP<ID3D11DeviceContext> context;
    CP<ID3D11VideoDevice> video;
    CP<ID3D11VideoContext1> videoContext;
    CP<ID3D11VideoProcessorEnumerator> enumerator;
    CP<ID3D11VideoProcessor> processor;
    CP<ID3D11Texture2D> frame, desktop, compose, nv12, staging, ring[4];
    CP<ID3D11VideoProcessorInputView> input;
    CP<ID3D11VideoProcessorOutputView> nv12View, ringViews[4];
    int width = 0, height = 0;

    bool make(int w, int h) {
        width = w;
        height = h;
        if (FAILED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                     device.put(), nullptr, context.put())) ||
            FAILED(device->QueryInterface(iidOf<ID3D11VideoDevice>(), video.putVoid())) ||
            FAILED(context->QueryInterface(iidOf<ID3D11VideoContext1>(), videoContext.putVoid())))
            return false;
        D3D11_VIDEO_PROCESSOR_CONTENT_DESC content{};
        content.InputFrameRate = content.OutputFrameRate = DXGI_RATIONAL{60, 1};
        content.InputWidth = content.OutputWidth = static_cast<UINT>(w);
        content.InputHeight = content.OutputHeight = static_cast<UINT>(h);
        if (FAILED(video->CreateVideoProcessorEnumerator(&content, enumerator.put())) ||
            FAILED(video->CreateVideoProcessor(enumerator.get(), 0, processor.put())))
            return false;
        videoContext->VideoProcessorSetStreamColorSpace1(processor.get(), 0, DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709);
        videoContext->VideoProcessorSetOutputColorSpace1(processor.get(), DXGI_COLOR_SPACE_YCBCR_STUDIO_G22_LEFT_P709);
        D3D11_TEXTURE2D_DESC desc{};
        desc.Width = static_cast<UINT>(w);
        desc.Height = static_cast<UINT>(h);
        desc.MipLevels = desc.ArraySize = 1;
        desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
        desc.SampleDesc.Count = 1;
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
        desc.MiscFlags = D3D11_RESOURCE_MISC_GDI_COMPATIBLE;
        for (CP<ID3D11Texture2D>* t : {&frame, &desktop, &compose})
            if (FAILED(device->CreateTexture2D(&desc, nullptr, t->put()))) return false;
        desc.Format = DXGI_FORMAT_NV12;
        desc.MiscFlags = 0;
        desc.BindFlags = D3D11_BIND_RENDER_TARGET;
        if (FAILED(device->CreateTexture2D(&desc, nullptr, nv12.put()))) return false;
        desc.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
        for (auto& t : ring)
            if (FAILED(device->CreateTexture2D(&desc, nullptr, t.put()))) return false;
        desc.BindFlags = 0;
        desc.Usage = D3D11_USAGE_STAGING;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        if (FAILED(device->CreateTexture2D(&desc, nullptr, staging.put()))) return false;
        D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC in{};
        in.ViewDimension = D3D11_VPIV_DIMENSION_TEXTURE2D;
        D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC out{};
        out.ViewDimension = D3D11_VPOV_DIMENSION_TEXTURE2D;
        if (FAILED(video->CreateVideoProcessorInputView(compose.get(), enumerator.get(), &in, input.put())) ||
            FAILED(video->CreateVideoProcessorOutputView(nv12.get(), enumerator.get(), &out, nv12View.put())))
            return false;
        for (int k = 0; k < 4; ++k)
            if (FAILED(
                    video->CreateVideoProcessorOutputView(ring[k].get(), enumerator.get(), &out, ringViews[k].put())))
                return false;
        return true;
    }
    HRESULT blit(ID3D11VideoProcessorOutputView* target) {
        D3D11_VIDEO_PROCESSOR_STREAM stream{};
        stream.Enable = TRUE;
        stream.pInputSurface = input.get();
        return videoContext->VideoProcessorBlt(processor.get(), target, 0, 1, &stream);
    }
};

// The rows the demo scene paints in one frame, across a desktop `width` x
// `height`.
std::vector<Area> sceneRows(int width, int height) {
    const UINT w = static_cast<UINT>(width), h = static_cast<UINT>(height);
    return {{0, 0, w, 8}, {0, 86, w, 350}, {0, 400, w, 540}, {0, h - 116, w, h - 92}};
}

void Picture(benchmark::State& state) {
    const int height = static_cast<int>(state.range(0));
    const bool readback = state.range(1) == 0;
    const bool readsAsWrite = state.range(1) == 1;
    const bool scene = state.range(2) == 1;
    PicturePath p;
    if (!p.make(height * 16 / 9, height)) {
        state.SkipWithError("set-up failed");
        return;
    }
    Texture* frame = platform::d3d::textureFrom(p.frame.get());
    Texture* compose = platform::d3d::textureFrom(p.compose.get());
    const std::vector<Area> changed = sceneRows(p.width, height);
    const std::size_t bytes = static_cast<std::size_t>(p.width) * height * 3 / 2;
    std::vector<std::uint8_t> memory(bytes);
    int ringNext = 0;
    UINT pointerTop = 0;
    for (auto _ : state) {
        if (scene)
            for (const Area& band : changed) frame->noteWritten(band);
        else
            frame->noteWritten(frame->rows(0, static_cast<UINT>(height)));
        p.context->CopyResource(p.desktop.get(), p.frame.get());
        p.context->CopyResource(p.compose.get(), p.desktop.get());
        // The pointer: 32 rows, moving.
        pointerTop = (pointerTop + 3) % static_cast<UINT>(height - 32);
        if (scene)
            compose->noteWritten(compose->rows(pointerTop, pointerTop + 32));
        else
            compose->writableData();  // an unrecorded write: every row counts
        if (readback) {
            if (FAILED(p.blit(p.nv12View.get()))) state.SkipWithError("blit failed");
            p.context->CopyResource(p.staging.get(), p.nv12.get());
            D3D11_MAPPED_SUBRESOURCE mapped{};
            if (FAILED(p.context->Map(p.staging.get(), 0, D3D11_MAP_READ, 0, &mapped))) {
                state.SkipWithError("map failed");
                break;
            }
            const auto* source = static_cast<const std::uint8_t*>(mapped.pData);
            const std::size_t w = static_cast<std::size_t>(p.width);
            for (int y = 0; y < height + height / 2; ++y)
                std::memcpy(memory.data() + y * w, source + static_cast<std::size_t>(y) * mapped.RowPitch, w);
            p.context->Unmap(p.staging.get(), 0);
            benchmark::DoNotOptimize(memory.data());
        } else {
            if (FAILED(p.blit(p.ringViews[ringNext].get()))) state.SkipWithError("blit failed");
            // The encoder reads the ring texture it is given.
            Texture* given = platform::d3d::textureFrom(p.ring[ringNext].get());
            if (readsAsWrite)
                benchmark::DoNotOptimize(given->writableData());
            else
                benchmark::DoNotOptimize(given->data());
            ringNext = (ringNext + 1) % 4;
        }
        benchmark::ClobberMemory();
    }
}

BENCHMARK(Picture)
    ->ArgsProduct({{1080, 2160}, {0, 1, 2}, {0, 1}})
    ->ArgNames({"height", "path", "scene"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
