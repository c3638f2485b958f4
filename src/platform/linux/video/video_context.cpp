// ID3D11VideoContext1 of the software video processor: the rectangle,
// background and colour-space setters store their values in the processor,
// and VideoProcessorBlt checks them against the two surfaces and runs the
// converter.
#include <algorithm>
#include <utility>

#include "platform/faults.h"
#include "platform/linux/d3d/video_seam.h"
#include "platform/linux/video/video_objects.h"
#include "platform/linux/video/video_rotate.h"

namespace platform::video {

namespace {

// Coordinates beyond this cannot describe any surface the layer holds;
// refusing them keeps the sampling arithmetic far from overflow.
constexpr LONG kMaxCoordinate = 1 << 24;

bool sane(const RECT& r) {
    auto ok = [](LONG v) { return v >= -kMaxCoordinate && v <= kMaxCoordinate; };
    return ok(r.left) && ok(r.top) && ok(r.right) && ok(r.bottom);
}

void store(OptionalRect& into, BOOL enable, const RECT* rect) {
    into.enabled = enable != FALSE && rect != nullptr;
    if (into.enabled) into.rect = *rect;
}

class VideoContext final : public ComObject<ID3D11VideoContext1> {
public:
    explicit VideoContext(ID3D11DeviceContext* context) : context_(context) { context_->AddRef(); }

    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (riid == IID_ID3D11VideoContext1 && object != nullptr) {
            *object = nullptr;
            if (HRESULT hr = faults::hit("ID3D11VideoContext::QueryInterface(ID3D11VideoContext1)")) return hr;
        }
        return ComObject::QueryInterface(riid, object);
    }

    void VideoProcessorSetStreamSourceRect(ID3D11VideoProcessor* processor, UINT stream, BOOL enable,
                                           const RECT* rect) override {
        if (Processor* p = processorFrom(processor); p != nullptr && stream == 0) store(p->sourceRect, enable, rect);
    }
    void VideoProcessorSetStreamDestRect(ID3D11VideoProcessor* processor, UINT stream, BOOL enable,
                                         const RECT* rect) override {
        if (Processor* p = processorFrom(processor); p != nullptr && stream == 0) store(p->destRect, enable, rect);
    }
    void VideoProcessorSetOutputTargetRect(ID3D11VideoProcessor* processor, BOOL enable, const RECT* rect) override {
        if (Processor* p = processorFrom(processor)) store(p->targetRect, enable, rect);
    }
    void VideoProcessorSetOutputBackgroundColor(ID3D11VideoProcessor* processor, BOOL yCbCr,
                                                const D3D11_VIDEO_COLOR* color) override {
        Processor* p = processorFrom(processor);
        if (p == nullptr || color == nullptr) return;
        p->backgroundYCbCr = yCbCr;
        p->background = *color;
    }
    void VideoProcessorSetStreamAutoProcessingMode(ID3D11VideoProcessor* processor, UINT stream, BOOL enable) override {
        if (Processor* p = processorFrom(processor); p != nullptr && stream == 0) p->autoProcessing = enable;
    }
    void VideoProcessorSetStreamRotation(ID3D11VideoProcessor* processor, UINT stream, BOOL enable,
                                         D3D11_VIDEO_PROCESSOR_ROTATION rotation) override {
        Processor* p = processorFrom(processor);
        if (p == nullptr || stream != 0) return;
        // Optional state: a driver without the cap ignores it.
        if (!rotatesStreams()) return;
        p->quarterTurns = enable != FALSE && rotation >= D3D11_VIDEO_PROCESSOR_ROTATION_IDENTITY &&
                                  rotation <= D3D11_VIDEO_PROCESSOR_ROTATION_270
                              ? static_cast<int>(rotation)
                              : 0;
    }
    void VideoProcessorSetStreamColorSpace1(ID3D11VideoProcessor* processor, UINT stream,
                                            DXGI_COLOR_SPACE_TYPE space) override {
        if (Processor* p = processorFrom(processor); p != nullptr && stream == 0) p->inputSpace = space;
    }
    void VideoProcessorSetOutputColorSpace1(ID3D11VideoProcessor* processor, DXGI_COLOR_SPACE_TYPE space) override {
        if (Processor* p = processorFrom(processor)) p->outputSpace = space;
    }

    HRESULT VideoProcessorBlt(ID3D11VideoProcessor* processor, ID3D11VideoProcessorOutputView* view, UINT,
                              UINT streamCount, const D3D11_VIDEO_PROCESSOR_STREAM* streams) override;

protected:
    ~VideoContext() override { context_->Release(); }
    HRESULT queryExtra(REFIID riid, void** object) override {
        if (riid == IID_ID3D11VideoContext || riid == IID_ID3D11DeviceChild) {
            *object = static_cast<ID3D11VideoContext*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }

private:
    ID3D11DeviceContext* context_;
};

HRESULT VideoContext::VideoProcessorBlt(ID3D11VideoProcessor* processor, ID3D11VideoProcessorOutputView* view, UINT,
                                        UINT streamCount, const D3D11_VIDEO_PROCESSOR_STREAM* streams) {
    if (HRESULT hr = faults::hit("ID3D11VideoContext::VideoProcessorBlt")) return hr;
    Processor* p = processorFrom(processor);
    OutputView* out = outputViewFrom(view);
    // One input stream is what this processor mixes.
    if (p == nullptr || out == nullptr || streamCount != 1 || streams == nullptr) return E_INVALIDARG;
    const D3D11_VIDEO_PROCESSOR_STREAM& stream = streams[0];
    InputView* in = stream.Enable ? inputViewFrom(stream.pInputSurface) : nullptr;
    if (stream.Enable && in == nullptr) return E_INVALIDARG;

    BlitPlan plan{};
    if (!coefficientsFor(p->inputSpace, p->outputSpace, &plan.coefficients)) return E_INVALIDARG;
    plan.background = backgroundPixel(p->backgroundYCbCr, p->background, p->inputSpace, p->outputSpace);
    plan.drawStream = in != nullptr;
    plan.quarterTurns = p->quarterTurns;

    d3d::Texture* target = out->texture();
    const LONG outWidth = static_cast<LONG>(target->width()), outHeight = static_cast<LONG>(target->height());
    for (const OptionalRect* r : {&p->sourceRect, &p->destRect, &p->targetRect})
        if (r->enabled && !sane(r->rect)) return E_INVALIDARG;

    // NV12 chroma covers 2x2 pixels, so the target is widened to even edges;
    // the surface itself has even sizes, so it stays inside.
    const RECT wholeOutput{0, 0, outWidth, outHeight};
    plan.target = p->targetRect.enabled ? d3d::intersection(p->targetRect.rect, wholeOutput) : wholeOutput;
    if (d3d::isEmpty(plan.target)) return S_OK;
    plan.target.left &= ~1;
    plan.target.top &= ~1;
    plan.target.right += plan.target.right & 1;
    plan.target.bottom += plan.target.bottom & 1;
    plan.dest = p->destRect.enabled ? p->destRect.rect : wholeOutput;

    BgraSurface input{};
    const d3d::Texture* source = in != nullptr ? in->texture() : nullptr;
    const std::uint64_t sourceVersion = source != nullptr ? source->version() : 0;
    if (source != nullptr) {
        const LONG inWidth = static_cast<LONG>(source->width()), inHeight = static_cast<LONG>(source->height());
        // A source rectangle reaching past the surface reads only what is
        // there; one with nothing inside it is refused.
        const RECT wholeInput{0, 0, inWidth, inHeight};
        plan.source = p->sourceRect.enabled ? d3d::intersection(p->sourceRect.rect, wholeInput) : wholeInput;
        if (d3d::isEmpty(plan.source)) return E_INVALIDARG;
        input = BgraSurface{source->data(), source->rowPitch(), static_cast<int>(inWidth), static_cast<int>(inHeight)};
    }
    // The blit records the rows it writes itself, so that the next
    // conversion into this texture, and copies out of it, can be partial.
    const UINT height = target->height();
    Nv12Surface output{target->unrecordedRow(0), target->unrecordedRow(height), target->rowPitch(),
                       static_cast<int>(outWidth), static_cast<int>(outHeight)};
    std::vector<d3d::Area>& areas = p->areasScratch;
    if (!p->conversions.areasToConvert(source, *target, plan, areas)) areas.assign(1, d3d::areaOf(plan.target));
    BlitPlan drawn = plan;
    if (plan.quarterTurns != 0 && source != nullptr && !areas.empty()) {
        input = rotateSource(input, plan.source, plan.quarterTurns, p->rotated);
        drawn.source = RECT{0, 0, input.width, input.height};
        drawn.quarterTurns = 0;
    }
    // Row pairs go to the bands, so each band converts whole chroma rows;
    // each piece of an area is the target of a blit of its own.
    const int parts = base::bandsFor(static_cast<unsigned>(d3d::pixelsIn(areas) / static_cast<UINT>(outWidth)), 128);
    base::runInBands(parts, [&](int part) {
        std::vector<d3d::Area>& mine = p->bandScratch[part];
        d3d::splitAreas(areas, parts, part, 2, mine);
        for (const d3d::Area& a : mine) {
            BlitPlan piece = drawn;
            piece.target = d3d::rectOf(a);
            p->blitters[part].run(input, output, piece, plan.target.left);
        }
    });
    std::uint64_t targetVersion = target->version();
    for (const d3d::Area& a : areas) {
        target->noteWritten(a);
        // A chroma row holds a Cb/Cr pair for each two columns, in the same bytes.
        targetVersion = target->noteWritten(d3d::Area{a.left, height + a.top / 2, a.right, height + a.bottom / 2});
    }
    p->conversions.remember(source, sourceVersion, *target, targetVersion, plan);
    return S_OK;
}

}  // namespace

ID3D11VideoContext1* createVideoContext(ID3D11DeviceContext* context) {
    if (context == nullptr) return nullptr;
    return new VideoContext(context);
}

}  // namespace platform::video
