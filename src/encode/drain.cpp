// Takes at most one encoded picture out of the Media Foundation encoder and
// sends it, closing the books on it: one picture fewer inside the encoder
// and, when its submission time is known, one encoder-latency sample.
#include <algorithm>

#include "app/log.h"
#include "app/sender.h"
#include "encode/encoder_stats.h"
#include "encode/output_buffer.h"
#include "encode/perf_counter.h"

namespace {

// As many failed inputs in a row end an encoder (encode_frame.cpp).
constexpr int kMaxOutputFailuresInARow = 29;

// The encoder may hand back events with its output; nobody reads them, but
// they are ours to release.
void releaseEvents(MFT_OUTPUT_DATA_BUFFER& output) {
    if (output.pEvents != nullptr) {
        output.pEvents->Release();
        output.pEvents = nullptr;
    }
}

// The oldest picture inside the encoder will not come out: its books are
// closed without a picture, and too many such in a row end the encoder.
void pictureLost(Sender& s) {
    if (s.inFlight > 0) --s.inFlight;
    if (!s.inputTimes.empty()) s.inputTimes.pop_front();
    if (!s.captureTimes.empty()) s.captureTimes.pop_front();
    if (++s.outputFailures > kMaxOutputFailuresInARow) s.encoderFailed = true;
}

void noticeReordering(Sender& s, IMFSample* sample) {
    LONGLONG time = 0;
    if (FAILED(sample->GetSampleTime(&time))) return;
    if (s.outputTimeSeen && time < s.lastOutputTime && !s.reorderNoticed) {
        logf("warning: the encoder reorders pictures (B-pictures); they reach the tablet late");
        s.reorderNoticed = true;
    }
    s.outputTimeSeen = true;
    s.lastOutputTime = time;
}

}  // namespace

bool Sender::drain() {
    MFT_OUTPUT_DATA_BUFFER output{};
    CP<IMFSample> ownSample;
    if (!encoderProvidesSamples) {
        CP<IMFMediaBuffer> buffer;
        if (FAILED(MFCreateSample(ownSample.put())) ||
            FAILED(MFCreateMemoryBuffer(std::max(outputBufferSize, kMinOutputBufferSize), buffer.put())) ||
            FAILED(ownSample->AddBuffer(buffer.get())))
            return true;  // no room for a picture: nothing is taken out
        output.pSample = ownSample.get();
    }
    DWORD status = 0;
    HRESULT hr = encoder->ProcessOutput(0, 1, &output, &status);
    if (hr == MF_E_TRANSFORM_NEED_MORE_INPUT) {
        releaseEvents(output);
        return true;
    }
    if (FAILED(hr)) {
        logf("ProcessOutput failed 0x%08lx", statusText(hr));
        releaseEvents(output);
        // An asynchronous encoder is asked only after it announced a
        // picture: that picture is lost, and it must not be counted as
        // still inside, or the loop would wait for it for ever.
        if (encoderAsync) {
            if (deviceRemoved(hr)) return true;
            pictureLost(*this);
        }
        return true;
    }
    if (output.pSample == nullptr) {
        releaseEvents(output);
        return true;
    }

    // Pictures come out in the order they went in, unless the encoder
    // still makes B-pictures after all: then it hands them out in decode
    // order, later than needed and paired with the wrong capture times.
    noticeReordering(*this, output.pSample);
    std::int64_t captured = 0;
    if (!captureTimes.empty()) {
        captured = captureTimes.front();
        captureTimes.pop_front();
    }
    bool sent = true;
    CP<IMFMediaBuffer> contiguous;
    if (SUCCEEDED(output.pSample->ConvertToContiguousBuffer(contiguous.put()))) {
        BYTE* data = nullptr;
        DWORD maxLength = 0;
        DWORD length = 0;
        if (SUCCEEDED(contiguous->Lock(&data, &maxLength, &length))) {
            sendingCaptureTime = captured;
            sent = sendPicture(data, length);
            sendingCaptureTime = 0;
            contiguous->Unlock();
        }
    }
    // Whether or not its bytes could be read or sent, the picture has left
    // the encoder.
    outputFailures = 0;
    if (inFlight > 0) --inFlight;
    if (!inputTimes.empty()) {
        addEncoderLatency(*this, perf::ticksToMs(perf::counter() - inputTimes.front()));
        inputTimes.pop_front();
    }
    contiguous.reset();
    if (output.pSample != ownSample.get()) output.pSample->Release();
    releaseEvents(output);
    return sent;
}
