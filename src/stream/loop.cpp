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

}  // namespace

int Sender::stream() {
    const std::uint64_t intervalUs = 1'000'000u / static_cast<std::uint64_t>(options.fps);
    LinkAdaptation adaptation(intervalUs, now());
    statistics::start(*this);
    pacing::State state;

    int result = 0;
    const char* farewell = nullptr;
    // The encoder can fail, or report its device gone, in any call that
    // serves it; either ends the connection.
    auto encoderEnded = [&] {
        if (deviceLost) return true;
        if (!encoderFailed) return false;
        result = 4;
        farewell = "the video encoder keeps failing; asking the launcher for another encoder";
        return true;
    };
    for (;;) {
        const std::uint64_t due = pacing::dueUs(intervalUs, adaptation.skipFactor);
        unsigned timeoutMs = pacing::acquireTimeoutMs(*this, state, due, now());
        // The encoder's output wakes the loop and goes out first; then the
        // desktop is looked at without waiting.
        if (const unsigned waitMs = pacing::encoderWaitMs(*this, state, due, now());
            waitMs > 0 && encoderWake.wait(encoderEvents.get(), waitMs)) {
            pump();
            if (encoderEnded()) break;
            timeoutMs = 0;
        }

        DXGI_OUTDUPL_FRAME_INFO info{};
        CP<IDXGIResource> resource;
        HRESULT hr = duplication->AcquireNextFrame(timeoutMs, &info, resource.put());
        if (hr == DXGI_ERROR_ACCESS_LOST) {
            resource.reset();
            bool changed = false;
            CaptureRestart restart = restartCapture(*this, changed);
            if (restart == CaptureRestart::peerGone) {
                farewell = "tablet disconnected";
                break;
            }
            if (restart == CaptureRestart::stopped) {
                farewell = "stopped on request: tablet disconnected";
                break;
            }
            if (restart == CaptureRestart::deviceLost) break;
            if (restart == CaptureRestart::resizeFailed) {
                farewell = "could not follow the new screen size";
                break;
            }
            // Same size: the last image goes again when due. New size: the
            // new textures hold nothing until the next desktop image.
            if (changed) state.haveImage = false;
            state.pictureWaiting = state.haveImage;
        } else if (hr == DXGI_ERROR_WAIT_TIMEOUT) {
            // Nothing changed.
        } else if (deviceRemoved(hr)) {
            break;
        } else if (FAILED(hr)) {
            logf("AcquireNextFrame failed 0x%08lx", statusText(hr));
            Sleep(50);
        } else {
            if (info.LastPresentTime.QuadPart != 0 && resource) {
                CP<ID3D11Texture2D> texture;
                if (SUCCEEDED(resource->QueryInterface(IID_ID3D11Texture2D, texture.putVoid()))) {
                    d3dContext->CopyResource(desktopTexture.get(), texture.get());
                    ++statScreenUpdates;
                    state.pictureWaiting = true;
                    state.haveImage = true;
                    lastUpdateTime = info.LastPresentTime.QuadPart;
                }
            }
            if (info.LastMouseUpdateTime.QuadPart != 0) {
                ++statPointerUpdates;
                state.pictureWaiting = true;
                lastUpdateTime = std::max(lastUpdateTime, info.LastMouseUpdateTime.QuadPart);
            }
            // The frame is held only for the copy.
            resource.reset();
            duplication->ReleaseFrame();
        }

        pump();
        if (encoderEnded()) break;

        if (state.pictureWaiting && state.haveImage && now() - state.lastEncodeUs >= due) {
            if (!pacing::encoderReady(*this)) {
                ++statWaitedForEncoder;
                // A synchronous encoder that holds every ring texture wants
                // more input before it gives any out: it would wait for
                // ever. Drained, it gives its pictures out and lets go of
                // their textures.
                if (!encoderAsync && !nvencActive && zeroCopy && !ringFree()) idleFlush(*this);
            } else {
                state.lastEncodeUs = now();
                if (!encodeFrame()) {
                    farewell = "tablet went away while sending";
                    break;
                }
                if (encoderEnded()) break;
                pump();
                if (encoderEnded()) break;
                // A picture the encoder passed over for now stays waiting,
                // so that the screen's last state reaches the tablet even
                // when no update follows it.
                state.pictureWaiting = pictureRefused;
            }
        }

        if (options.adapt) adaptation.step(*this, now());

        if (!encoderAsync && !nvencActive && inFlight > 0 && !state.pictureWaiting &&
            now() - state.lastEncodeUs >= kIdleFlushUs)
            idleFlush(*this);

        // A send failure inside pump or the flush shows up here.
        if (peerGone()) {
            farewell = "tablet disconnected";
            break;
        }
        if (stopRequested()) {
            farewell = "stopped on request: tablet disconnected";
            break;
        }
        // The page's port answers what comes (a reload asks for the page
        // before the old page lets go of its stream); the raw one turns it
        // away.
        if (options.web) {
            serveWhileStreaming(*this);
        } else {
            turnAwayOthers(*this);
        }
        statistics::step(*this);
    }

    // A lost device has said so already.
    if (farewell != nullptr) logf("%s", farewell);
    closesocket(peerSocket);
    peerSocket = INVALID_SOCKET;
    return result;
}
