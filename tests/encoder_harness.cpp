/*
 * Drives an encoder transform the way the program does and measures what comes out. The transform
 * is first configured through a real Sender, which leaves its state in an EncoderUnderTest that
 * the later calls share. Synthetic NV12 pictures are then wrapped in samples and submitted, and
 * coded bytes are fetched directly or, for a transform that signals by events, through the event
 * loop, which also counts the input requests. The last helpers make a coded picture decodable on
 * its own and compare samples numerically.
 */
#include "encoder_harness.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "app/sender.h"
#include "h264_decoder.h"
#include "platform/linux/d3d/texture.h"
#include "platform/linux/mf/mf_activate.h"
#include "test_support.h"

namespace {

// Turns low latency off again after the program's configuration, which
// always asks for it; the engine opens again with the changed settings at
// the next picture.
void turnOffLowLatency(IMFTransform* transform) {
    // Low latency is cleared both as a transform attribute and through ICodecAPI; an interface the
    // transform doesn't offer is skipped without an error.
    CP<IMFAttributes> attributes;
    if (SUCCEEDED(transform->GetAttributes(attributes.put())) && attributes) attributes->SetUINT32(MF_LOW_LATENCY, 0);
    CP<ICodecAPI> api;
    if (SUCCEEDED(transform->QueryInterface(IID_ICodecAPI, api.putVoid())) && api) {
        VARIANT off;
        VariantInit(&off);
        off.vt = VT_BOOL;
        off.boolVal = VARIANT_FALSE;
        api->SetValue(&CODECAPI_AVLowLatencyMode, &off);
    }
}

}  // namespace

// Fills `out` only on success; on either failure return it is left untouched. `log` is written
// before the result is checked, so it also explains a refused configuration.
HRESULT configureLikeTheProgram(IMFTransform* transform, const EncoderOptions& o, IMFDXGIDeviceManager* manager,
                                EncoderUnderTest& out, std::string* log) {
    Sender sender;
    sender.options.fps = static_cast<int>(o.fps);
    sender.options.bitrate = static_cast<int>(o.bitrate);
    sender.options.maxrate = static_cast<int>(o.maxrate);
    sender.options.quality = static_cast<int>(o.quality);
    sender.options.gop = static_cast<int>(o.gop);
    sender.options.speed = o.speed;
    sender.options.vbr = o.vbr;
    sender.pictureWidth = static_cast<int>(o.width);
    sender.pictureHeight = static_cast<int>(o.height);
    if (manager != nullptr) {
        // attach takes over a reference without adding one, so the caller's own reference must be
        // matched by this one.
        manager->AddRef();
        sender.deviceManager.attach(manager);
        sender.zeroCopy = true;
    }
    // An activation object that hands out the transform under test, as
    // MFTEnumEx's would hand out one it made.
    platform::mf::RegisteredTransform entry;
    entry.id = "under-test";
    entry.friendlyName = L"encoder under test";
    // The lambda holds a bare pointer, so the transform must stay alive until activation. The
    // reference added here belongs to whoever receives `made`.
    entry.create = [transform](IMFTransform** made) {
        transform->AddRef();
        *made = transform;
        return S_OK;
    };
    CP<IMFActivate> activate;
    activate.attach(new platform::mf::TransformActivate(entry));

    StderrCapture capture;
    const bool configured = sender.configureEncoder(activate.get());
    if (log != nullptr) *log = capture.text();
    if (!configured) return E_FAIL;
    // zeroCopy was set above, so finding it false here means configureEncoder fell back to system
    // memory. That counts as a failure, since the caller asked for the surface path.
    if (manager != nullptr && !sender.zeroCopy) return E_NOINTERFACE;  // it refused the device manager

    // The local Sender dies at the end of this function, so its references are moved out first.
    out.transform = std::move(sender.encoder);
    out.events = std::move(sender.encoderEvents);
    out.async = sender.encoderAsync;
    out.providesSamples = sender.encoderProvidesSamples;
    out.outputBufferSize = sender.outputBufferSize;
    out.sequenceHeader = sender.sequenceHeader;
    if (!o.lowLatency) turnOffLowLatency(out.transform.get());
    return S_OK;
}

// The result depends only on the size and frame number, so a test can rebuild the source picture
// for comparison. Width and height should be even, as NV12 halves the chroma both ways.
std::vector<std::uint8_t> desktopPicture(UINT32 w, UINT32 h, int frame) {
    std::vector<std::uint8_t> p(static_cast<std::size_t>(w) * h * 3 / 2);
    std::uint8_t* luma = p.data();
    std::uint8_t* chroma = p.data() + static_cast<std::size_t>(w) * h;
    // The window moves 6 pixels a frame and wraps at half the width: at w = 1280 it starts at 40
    // and is back at 0 on frame 100. Being w / 3 wide, it never crosses the right edge.
    const UINT32 winX = (40 + 6 * static_cast<UINT32>(frame)) % (w / 2), winY = h / 4;
    for (UINT32 y = 0; y < h; ++y) {
        for (UINT32 x = 0; x < w; ++x) {
            std::uint8_t v = 220;  // light background
            if (y < 16) v = 60;    // title bar
            bool glyphRow = (y % 14) >= 4 && (y % 14) < 11;
            // Cells are 8 by 14 pixels with 5 by 7 glyphs. One cell in five stays blank as a word
            // gap, shifted by one cell from each text line to the next.
            bool glyph = glyphRow && (x % 8) < 5 && ((x / 8 + y / 14) % 5) != 0 && ((x * 7 + y * 3) % 11) < 6;
            if (y >= 16 && glyph) v = 40;  // dark text
            if (x >= winX && x < winX + w / 3 && y >= winY && y < winY + h / 3) v = 130 + ((x + y) & 15);
            luma[static_cast<std::size_t>(y) * w + x] = v;
        }
    }
    for (UINT32 y = 0; y < h / 2; ++y) {
        for (UINT32 x = 0; x < w / 2; ++x) {
            std::uint8_t cb = 128, cr = 128;
            if (y < 8) cb = 160, cr = 110;  // blue-ish title bar
            // Chroma positions are doubled to test them against the window's luma coordinates.
            if (2 * x >= winX && 2 * x < winX + w / 3 && 2 * y >= winY && 2 * y < winY + h / 3) cb = 90, cr = 170;
            chroma[static_cast<std::size_t>(y) * w + 2 * x] = cb;
            chroma[static_cast<std::size_t>(y) * w + 2 * x + 1] = cr;
        }
    }
    return p;
}

HRESULT submitPicture(EncoderUnderTest& e, const std::vector<std::uint8_t>& nv12, UINT32 w, UINT32 h, bool surface,
                      int index, UINT32 fps, CP<IMFSample>* submitted) {
    CP<IMFMediaBuffer> buffer;
    const DWORD length = w * h * 3 / 2;
    if (surface) {
        D3D11_TEXTURE2D_DESC desc{};
        desc.Width = w;
        desc.Height = h;
        desc.MipLevels = 1;
        desc.ArraySize = 1;
        desc.Format = DXGI_FORMAT_NV12;
        desc.SampleDesc.Count = 1;
        desc.BindFlags = D3D11_BIND_RENDER_TARGET;
        CP<ID3D11Texture2D> texture;
        texture.attach(platform::d3d::Texture::create(desc, nullptr));
        auto* t = platform::d3d::textureFrom(texture.get());
        // Copied row by row because a texture row may be longer than w. The h / 2 interleaved
        // chroma rows follow the luma directly.
        for (UINT32 y = 0; y < h + h / 2; ++y)
            std::memcpy(t->writableRow(y), nv12.data() + static_cast<std::size_t>(y) * w, w);
        if (HRESULT hr = MFCreateDXGISurfaceBuffer(IID_ID3D11Texture2D, texture.get(), 0, FALSE, buffer.put());
            FAILED(hr))
            return hr;
        CP<IMF2DBuffer> twoD;
        DWORD contiguous = 0;
        if (SUCCEEDED(buffer->QueryInterface(IID_IMF2DBuffer, twoD.putVoid()))) twoD->GetContiguousLength(&contiguous);
        buffer->SetCurrentLength(contiguous != 0 ? contiguous : length);
    } else {
        if (HRESULT hr = MFCreateMemoryBuffer(length, buffer.put()); FAILED(hr)) return hr;
        BYTE* data = nullptr;
        buffer->Lock(&data, nullptr, nullptr);
        std::memcpy(data, nv12.data(), length);
        buffer->Unlock();
        buffer->SetCurrentLength(length);
    }
    CP<IMFSample> sample;
    MFCreateSample(sample.put());
    sample->AddBuffer(buffer.get());
    // Times are in 100 ns units. Multiplying before dividing keeps rounding from adding up: at 60
    // fps picture 3 is at 500000, not 3 * 166666 = 499998.
    sample->SetSampleTime(static_cast<LONGLONG>(index) * 10000000 / fps);
    sample->SetSampleDuration(10000000 / fps);
    if (submitted != nullptr) {
        // The caller gets its own reference, so it can still inspect the sample after this
        // function lets go.
        sample->AddRef();
        submitted->attach(sample.get());
    }
    return e.transform->ProcessInput(0, sample.get(), 0);
}

HRESULT takeOutput(EncoderUnderTest& e, std::vector<std::uint8_t>& bytes, LONGLONG* time) {
    bytes.clear();
    MFT_OUTPUT_DATA_BUFFER buffer{};
    CP<IMFSample> own;
    // Who allocates the output is fixed by the transform: either it supplies the sample, or it
    // must be given one with room for outputBufferSize bytes.
    if (!e.providesSamples) {
        CP<IMFMediaBuffer> memory;
        MFCreateSample(own.put());
        MFCreateMemoryBuffer(e.outputBufferSize, memory.put());
        own->AddBuffer(memory.get());
        buffer.pSample = own.get();
    }
    DWORD status = 0;
    HRESULT hr = e.transform->ProcessOutput(0, 1, &buffer, &status);
    if (FAILED(hr)) return hr;
    CP<IMFSample> got;
    // A sample supplied by the transform arrives with a reference to release, which `got` takes
    // over. Our own is already held by `own` and must not be released twice.
    if (buffer.pSample != own.get()) got.attach(buffer.pSample);
    IMFSample* sample = buffer.pSample;
    if (sample == nullptr) return E_POINTER;
    CP<IMFMediaBuffer> contiguous;
    if (HRESULT c = sample->ConvertToContiguousBuffer(contiguous.put()); FAILED(c)) return c;
    BYTE* data = nullptr;
    DWORD length = 0;
    contiguous->Lock(&data, nullptr, &length);
    bytes.assign(data, data + length);
    contiguous->Unlock();
    if (time != nullptr) sample->GetSampleTime(time);
    return S_OK;
}

// With wantOutputs at 0 this waits for an input credit, otherwise for that many outputs. The goal
// is checked only once the queue is empty, so more pictures than asked for may be appended.
// Returns false after 5 seconds or on a failed output.
bool pumpEvents(EncoderUnderTest& e, std::size_t wantOutputs, std::vector<std::vector<std::uint8_t>>& pictures) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::size_t taken = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        CP<IMFMediaEvent> event;
        if (FAILED(e.events->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.put()))) {
            if (wantOutputs == 0 ? e.inputCredits > 0 : taken >= wantOutputs) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        MediaEventType type = MEUnknown;
        event->GetType(&type);
        if (type == METransformNeedInput) ++e.inputCredits;
        if (type == METransformHaveOutput) {
            std::vector<std::uint8_t> bytes;
            if (FAILED(takeOutput(e, bytes))) return false;
            pictures.push_back(std::move(bytes));
            ++taken;
        }
    }
    return false;
}

std::vector<std::uint8_t> withParameterSets(const EncoderUnderTest& e, const std::vector<std::uint8_t>& bytes) {
    NalSummary nals = summarise(bytes);
    // Only an IDR picture that lacks parameter sets gets the stored header in front; prepending it
    // elsewhere would repeat or misplace it.
    if (!nals.hasIdr() || nals.hasParameterSets()) return bytes;
    std::vector<std::uint8_t> joined = e.sequenceHeader;
    joined.insert(joined.end(), bytes.begin(), bytes.end());
    return joined;
}

double psnr(const std::uint8_t* a, const std::uint8_t* b, std::size_t size) {
    double sum = 0;
    for (std::size_t i = 0; i < size; ++i) {
        double d = static_cast<double>(a[i]) - b[i];
        sum += d * d;
    }
    // Identical input would divide by zero, so it is reported as 99 dB. For scale, samples all off
    // by 1 give about 48.1 dB.
    if (sum == 0) return 99.0;
    return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(size) / sum);
}
