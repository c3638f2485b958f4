// The streaming loop: runs from "tablet connected" until the tablet leaves,
// the encoder keeps failing, the graphics device is lost or a stop is
// requested. Each pass waits for a desktop update (no longer than the
// pacing allows), keeps a copy of the new image, makes a picture when one
// is due and the encoder is ready, collects the encoder's output, adapts
// the rate to the link and writes the statistics.
#include <algorithm>

#include "app/log.h"
#include "app/sender.h"
#include "link/listener.h"
#include "app/stop_request.h"
#include "platform/kernel.h"
#include "stream/adaptation.h"
#include "stream/capture_restart.h"
#include "stream/pacing.h"
#include "stream/statistics.h"
#include "web/web_stream.h"

namespace {

// A synchronous encoder that holds pictures back gives them up once no new
// picture has come for this long.
constexpr std::uint64_t kIdleFlushUs = 40'000;
constexpr int kMaxFlushDrains = 64;

std::uint64_t now() { return static_cast<std::uint64_t>(nowUs()); }

// Takes the encoder's held pictures out; what does not come out is
// forgotten, so that the loop's short time-outs end.
void idleFlush(Sender& s) {
    s.encoder->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0);
    for (int i = 0; i < kMaxFlushDrains && s.inFlight > 0; ++i) {
        const std::uint64_t before = s.statPictures;
        if (!s.drain() || s.statPictures == before) break;
    }
    s.inFlight = 0;
    s.inputTimes.clear();
    s.captureTimes.clear();
}

// How the stream ends: the exit code and the line that says why (none
// where the ending has said so itself, as a lost device does).
struct Ending {
    int code = 0;
    const char* farewell = nullptr;
};

// The encoder can fail, or report its device gone, in any call that serves
// it; either ends the connection.
bool encoderEnded(const Sender& s, Ending& ending) {
    if (s.deviceLost) return true;
    if (!s.encoderFailed) return false;
    ending = {4, "the video encoder keeps failing; asking the launcher for another encoder"};
    return true;
}

// The encoder's output wakes the loop and goes out first; then the desktop
// is looked at without waiting (`timeoutMs` becomes 0).
bool sendWaitingOutput(Sender& s, const pacing::State& state, std::uint64_t due, unsigned& timeoutMs, Ending& ending) {
    const unsigned waitMs = pacing::encoderWaitMs(s, state, due, now());
    if (waitMs == 0 || !s.encoderWake.wait(s.encoderEvents.get(), waitMs)) return false;
    s.pump();
    if (encoderEnded(s, ending)) return true;
    timeoutMs = 0;
    return false;
}

// A lost capture is restarted; the stream ends when that cannot be done.
bool restoreCapture(Sender& s, pacing::State& state, Ending& ending) {
    bool changed = false;
    switch (restartCapture(s, changed)) {
        case CaptureRestart::peerGone: ending.farewell = "tablet disconnected"; return true;
        case CaptureRestart::stopped: ending.farewell = "stopped on request: tablet disconnected"; return true;
        case CaptureRestart::deviceLost: return true;
        case CaptureRestart::resizeFailed: ending.farewell = "could not follow the new screen size"; return true;
        case CaptureRestart::restored: break;
    }
    // Same size: the last image goes again when due. New size: the new
    // textures hold nothing until the next desktop image.
    if (changed) state.haveImage = false;
    state.pictureWaiting = state.haveImage;
    return false;
}

// A desktop update keeps a copy of the new image, and it or a pointer
// update leaves a picture waiting.
void keepUpdate(Sender& s, pacing::State& state, const DXGI_OUTDUPL_FRAME_INFO& info, CP<IDXGIResource>& resource) {
    if (info.LastPresentTime.QuadPart != 0 && resource) {
        CP<ID3D11Texture2D> texture;
        if (SUCCEEDED(resource->QueryInterface(IID_ID3D11Texture2D, texture.putVoid()))) {
            s.d3dContext->CopyResource(s.desktopTexture.get(), texture.get());
            ++s.statScreenUpdates;
            state.pictureWaiting = true;
            state.haveImage = true;
            s.lastUpdateTime = info.LastPresentTime.QuadPart;
        }
    }
    if (info.LastMouseUpdateTime.QuadPart != 0) {
        ++s.statPointerUpdates;
        state.pictureWaiting = true;
        s.lastUpdateTime = std::max(s.lastUpdateTime, info.LastMouseUpdateTime.QuadPart);
    }
    // The frame is held only for the copy.
    resource.reset();
    s.duplication->ReleaseFrame();
}

// Waits for a desktop update for at most `timeoutMs` and takes what came.
bool takeDesktopUpdate(Sender& s, pacing::State& state, unsigned timeoutMs, Ending& ending) {
    DXGI_OUTDUPL_FRAME_INFO info{};
    CP<IDXGIResource> resource;
    HRESULT hr = s.duplication->AcquireNextFrame(timeoutMs, &info, resource.put());
    if (hr == DXGI_ERROR_ACCESS_LOST) {
        resource.reset();
        return restoreCapture(s, state, ending);
    }
    if (hr == DXGI_ERROR_WAIT_TIMEOUT) return false;  // nothing changed
    if (s.deviceRemoved(hr)) return true;
    if (FAILED(hr)) {
        logf("AcquireNextFrame failed 0x%08lx", statusText(hr));
        Sleep(50);
        return false;
    }
    keepUpdate(s, state, info, resource);
    return false;
}

// Makes the waiting picture when it is due and the encoder is ready.
bool makeDuePicture(Sender& s, pacing::State& state, std::uint64_t due, Ending& ending) {
    if (!state.pictureWaiting || !state.haveImage || now() - state.lastEncodeUs < due) return false;
    if (!pacing::encoderReady(s)) {
        ++s.statWaitedForEncoder;
        // A synchronous encoder that holds every ring texture wants more
        // input before it gives any out: it would wait for ever. Drained,
        // it gives its pictures out and lets go of their textures.
        if (!s.encoderAsync && !s.nvencActive && s.zeroCopy && !s.ringFree()) idleFlush(s);
        return false;
    }
    state.lastEncodeUs = now();
    if (!s.encodeFrame()) {
        ending.farewell = "tablet went away while sending";
        return true;
    }
    if (encoderEnded(s, ending)) return true;
    s.pump();
    if (encoderEnded(s, ending)) return true;
    // A picture the encoder passed over for now stays waiting, so that the
    // screen's last state reaches the tablet even when no update follows
    // it.
    state.pictureWaiting = s.pictureRefused;
    return false;
}

// Whether the tablet has gone or a stop was asked for; and whoever else
// came to the port is answered.
bool watchTheLink(Sender& s, Ending& ending) {
    // A send failure inside pump or the flush shows up here.
    if (s.peerGone()) {
        ending.farewell = "tablet disconnected";
        return true;
    }
    if (stopRequested()) {
        ending.farewell = "stopped on request: tablet disconnected";
        return true;
    }
    // The page's port answers what comes (a reload asks for the page before
    // the old page lets go of its stream); the raw one turns it away.
    if (s.options.web) {
        serveWhileStreaming(s);
    } else {
        turnAwayOthers(s);
    }
    return false;
}

}  // namespace

int Sender::stream() {
    const std::uint64_t intervalUs = 1'000'000u / static_cast<std::uint64_t>(options.fps);
    LinkAdaptation adaptation(intervalUs, now());
    statistics::start(*this);
    pacing::State state;
    Ending ending;
    for (;;) {
        const std::uint64_t due = pacing::dueUs(intervalUs, adaptation.skipFactor);
        unsigned timeoutMs = pacing::acquireTimeoutMs(*this, state, due, now());
        if (sendWaitingOutput(*this, state, due, timeoutMs, ending)) break;
        if (takeDesktopUpdate(*this, state, timeoutMs, ending)) break;
        pump();
        if (encoderEnded(*this, ending)) break;
        if (makeDuePicture(*this, state, due, ending)) break;

        if (options.adapt) adaptation.step(*this, now());
        if (!encoderAsync && !nvencActive && inFlight > 0 && !state.pictureWaiting &&
            now() - state.lastEncodeUs >= kIdleFlushUs)
            idleFlush(*this);

        if (watchTheLink(*this, ending)) break;
        statistics::step(*this);
    }

    // A lost device has said so already.
    if (ending.farewell != nullptr) logf("%s", ending.farewell);
    closesocket(peerSocket);
    peerSocket = INVALID_SOCKET;
    return ending.code;
}
