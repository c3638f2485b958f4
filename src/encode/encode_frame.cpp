// One picture from the latest desktop image: the pointer composed in,
// scaled and converted to NV12, then encoded by NVENC at once or handed to
// the Media Foundation encoder as a GPU texture or as a buffer read back
// into memory.
#include <cstdlib>
#include <cstring>

#include "app/log.h"
#include "app/sender.h"
#include "encode/encoder_stats.h"
#include "encode/perf_counter.h"

namespace {

// An encoder gives up its place to another after more failures in a row
// than this: NVENC's encodes, or a Media Foundation encoder's inputs.
constexpr int kMaxFailuresInARow = 29;
// Pictures taken out of a synchronous encoder that refused input; more
// would mean it refuses for some other reason.
constexpr int kMaxDrainsWhenRefused = 8;

// The one stream of every conversion: the processor's input view, whole.
HRESULT convert(Sender& s, ID3D11VideoProcessorOutputView* target) {
    D3D11_VIDEO_PROCESSOR_STREAM stream{};
    stream.Enable = TRUE;
    stream.OutputIndex = 0;
    stream.InputFrameOrField = 0;
    stream.pInputSurface = s.vpInputView.get();
    return s.videoContext->VideoProcessorBlt(s.videoProcessor.get(), target, 0, 1, &stream);
}

std::uint32_t nv12Size(const Sender& s) {
    return static_cast<std::uint32_t>(s.pictureWidth) * static_cast<std::uint32_t>(s.pictureHeight) * 3u / 2u;
}

// Sample time and duration; the time is read right before ProcessInput, so
// it is the moment of submission.
void stampSample(Sender& s, IMFSample* sample) {
    std::int64_t now = perf::counter();
    std::int64_t time = 0;
    if (s.sampleTimeBase == 0)
        s.sampleTimeBase = now;
    else
        time = perf::ticksTo100ns(now - s.sampleTimeBase);
    sample->SetSampleTime(time);
    sample->SetSampleDuration(10'000'000 / s.options.fps);
}

// The encoder has taken the picture: count it in, and collect a
// synchronous encoder's output at once.
bool accepted(Sender& s, std::int64_t t0) {
    s.inputFailures = 0;
    ++s.inFlight;
    s.inputTimes.push_back(perf::counter());
    s.captureTimes.push_back(s.lastUpdateTime);
    addPrepareTime(s, perf::ticksToMs(perf::counter() - t0));
    if (s.encoderAsync) {
        if (s.inputCredits > 0) --s.inputCredits;
        return true;
    }
    return s.drain();
}

// The encoder passed the picture over for now. An asynchronous one asks
// again when it can take the next; until then its requests are spent. A
// synchronous one has output to give first, which is taken now (false when
// the tablet went away while it was sent).
bool notNow(Sender& s) {
    s.pictureRefused = true;
    if (s.encoderAsync) {
        s.inputCredits = 0;
        return true;
    }
    for (int i = 0; i < kMaxDrainsWhenRefused; ++i) {
        const std::uint64_t before = s.statPictures;
        if (!s.drain()) return false;
        if (s.statPictures == before) break;
    }
    return true;
}

bool encodeWithNvenc(Sender& s, int index, HRESULT converted, std::int64_t t0) {
    if (s.deviceRemoved(converted)) return true;
    if (FAILED(converted)) {
        logf("colour conversion failed 0x%08lx", statusText(converted));
        return true;
    }
    std::int64_t t1 = perf::counter();
    if (!s.nvenc.encode(index, s.nvencOutput, false)) {
        logf("%s", escapeControls(s.nvenc.errorText).c_str());
        if (++s.nvencFailures > kMaxFailuresInARow) s.encoderFailed = true;
        return true;
    }
    s.nvencFailures = 0;
    s.nvCopyConvertMsTotal += perf::ticksToMs(t1 - t0);
    std::int64_t t2 = perf::counter();
    ++s.nvFrames;
    s.nvEncodeMsTotal += perf::ticksToMs(t2 - t1);
    // Looked up for every picture, so the probe can be switched on for a
    // running process's successors without a restart of the launcher.
    if (std::getenv("VYM_PROBE") != nullptr) {
        std::int64_t t3 = perf::counter();
        std::vector<unsigned char> scratch;
        s.nvenc.encode(index, scratch, false);
        s.nvProbeMsTotal += perf::ticksToMs(perf::counter() - t3);
    }
    double prepareMs = perf::ticksToMs(perf::counter() - t0);
    addPrepareTime(s, prepareMs);
    // NVENC encodes while we wait: its latency is the prepare time.
    addEncoderLatency(s, prepareMs);
    return s.sendPicture(s.nvencOutput.data(), static_cast<unsigned long>(s.nvencOutput.size()));
}

bool submitReadback(Sender& s, std::int64_t t0) {
    HRESULT hr = convert(s, s.vpOutputView.get());
    if (s.deviceRemoved(hr)) return true;
    if (FAILED(hr)) {
        logf("colour conversion failed 0x%08lx", statusText(hr));
        return true;
    }
    s.d3dContext->CopyResource(s.stagingTexture.get(), s.nv12Texture.get());
    D3D11_MAPPED_SUBRESOURCE mapped{};
    hr = s.d3dContext->Map(s.stagingTexture.get(), 0, D3D11_MAP_READ, 0, &mapped);
    if (s.deviceRemoved(hr) || FAILED(hr)) return true;

    const std::uint32_t w = static_cast<std::uint32_t>(s.pictureWidth);
    const std::uint32_t h = static_cast<std::uint32_t>(s.pictureHeight);
    const std::uint32_t size = nv12Size(s);
    CP<IMFMediaBuffer> buffer;
    BYTE* data = nullptr;
    if (FAILED(MFCreateMemoryBuffer(size, buffer.put())) || FAILED(buffer->Lock(&data, nullptr, nullptr))) {
        // Without a buffer the picture is lost; the mapping is given back all the same.
        s.d3dContext->Unmap(s.stagingTexture.get(), 0);
        return true;
    }
    // Row by row: the mapping's rows may be longer than the picture's. The
    // chroma plane starts h rows into the mapping.
    const auto* source = static_cast<const BYTE*>(mapped.pData);
    for (std::uint32_t y = 0; y < h; ++y) std::memcpy(data + y * w, source + y * mapped.RowPitch, w);
    if (h > 1)
        for (std::uint32_t r = 0; r < h / 2; ++r)
            std::memcpy(data + (h + r) * w, source + (h + r) * mapped.RowPitch, w);
    buffer->Unlock();
    buffer->SetCurrentLength(size);
    s.d3dContext->Unmap(s.stagingTexture.get(), 0);

    CP<IMFSample> sample;
    if (FAILED(MFCreateSample(sample.put())) || FAILED(sample->AddBuffer(buffer.get()))) return true;
    stampSample(s, sample.get());
    hr = s.encoder->ProcessInput(0, sample.get(), 0);
    if (hr == MF_E_NOTACCEPTING) return notNow(s);
    if (FAILED(hr)) {
        logf("ProcessInput failed 0x%08lx", statusText(hr));
        // An encoder that refuses every picture would keep the tablet
        // waiting for ever; the launcher can try another one.
        if (++s.inputFailures > kMaxFailuresInARow) s.encoderFailed = true;
        return true;
    }
    return accepted(s, t0);
}

// Hands ring texture `index` to the encoder. Returns S_OK with `result`
// set when the picture was dealt with (`taken` when the encoder took it),
// or the status that sends it down the readback path instead.
HRESULT submitTexture(Sender& s, int index, std::int64_t t0, bool& result, bool& taken) {
    CP<IMFMediaBuffer> buffer;
    HRESULT hr = MFCreateDXGISurfaceBuffer(IID_ID3D11Texture2D, s.ringTextures[index].get(), 0, FALSE, buffer.put());
    if (FAILED(hr)) return hr;
    DWORD length = 0;
    CP<IMF2DBuffer> buffer2d;
    if (FAILED(buffer->QueryInterface(IID_IMF2DBuffer, buffer2d.putVoid())) ||
        FAILED(buffer2d->GetContiguousLength(&length)))
        length = 0;
    buffer->SetCurrentLength(length != 0 ? length : nv12Size(s));

    // The texture is written again only once the encoder has let go of the
    // sample it went in.
    CP<IMFSample> sample;
    if ((!s.ringRelease.trackedSample(index, sample) && FAILED(MFCreateSample(sample.put()))) ||
        FAILED(sample->AddBuffer(buffer.get()))) {
        result = true;
        return S_OK;
    }
    stampSample(s, sample.get());
    hr = s.encoder->ProcessInput(0, sample.get(), 0);
    if (hr == MF_E_NOTACCEPTING) {
        result = notNow(s);
        return S_OK;
    }
    if (FAILED(hr)) return hr;
    taken = true;
    result = accepted(s, t0);
    return S_OK;
}

}  // namespace

bool Sender::ringFree() const {
    if (ringRelease.tracking()) return !ringRelease.held(ringNext);
    // The ring's pictures inside the encoder are the ones before ringNext.
    return inFlight < kRingSize;
}

bool Sender::encodeFrame() {
    const std::int64_t t0 = perf::counter();
    pictureRefused = false;
    d3dContext->CopyResource(composeTexture.get(), desktopTexture.get());
    drawCursor();
    if (!zeroCopy) {
        // Without an encoder to take it the picture is simply not made.
        if (encoder.get() == nullptr) return true;
        return submitReadback(*this, t0);
    }
    const int index = ringNext;
    const int following = (index + 1) % kRingSize;
    HRESULT hr = convert(*this, ringViews[index].get());
    if (nvencActive) {
        ringNext = following;
        return encodeWithNvenc(*this, index, hr, t0);
    }
    if (encoder.get() == nullptr) return true;
    if (SUCCEEDED(hr)) {
        // Only a texture the encoder took is passed by: the ring's pictures
        // inside the encoder are then always the ones before ringNext, and
        // the pacing's bound keeps ringNext itself out of them.
        bool result = true, taken = false;
        hr = submitTexture(*this, index, t0, result, taken);
        if (taken) ringNext = following;
        if (SUCCEEDED(hr)) return result;
    }
    // A device that has gone takes the readback path with it.
    if (deviceRemoved(hr)) return true;
    // The encoder cannot take GPU textures after all: this picture and all
    // later ones are read back into memory.
    logf("GPU-texture input failed (0x%08lx); switching to the readback path", statusText(hr));
    zeroCopy = false;
    return submitReadback(*this, t0);
}
