// Test doubles for the streaming tests: a video context whose conversions
// succeed or fail on demand, a scripted desktop duplication, and a Sender
// with real system-memory textures and a real socket pair as the tablet.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <functional>
#include <vector>

#include "app/com_ptr.h"
#include "app/sender.h"
#include "platform/d3d11.h"
#include "platform/faults.h"
#include "platform/linux/d3d/texture.h"
#include "platform/test_clock.h"

namespace streamtest {

class FakeOutputView final : public platform::ComObject<ID3D11VideoProcessorOutputView> {
public:
    void GetResource(ID3D11Resource** resource) override { *resource = nullptr; }
    void GetDesc(D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC* desc) override { *desc = {}; }
};

// Conversions succeed unless `failures` holds a status for the next one.
class FakeVideoContext final : public platform::ComObject<ID3D11VideoContext> {
public:
    void VideoProcessorSetStreamSourceRect(ID3D11VideoProcessor*, UINT, BOOL, const RECT*) override {}
    void VideoProcessorSetStreamDestRect(ID3D11VideoProcessor*, UINT, BOOL, const RECT*) override {}
    void VideoProcessorSetOutputTargetRect(ID3D11VideoProcessor*, BOOL, const RECT*) override {}
    void VideoProcessorSetOutputBackgroundColor(ID3D11VideoProcessor*, BOOL, const D3D11_VIDEO_COLOR*) override {}
    void VideoProcessorSetStreamAutoProcessingMode(ID3D11VideoProcessor*, UINT, BOOL) override {}
    void VideoProcessorSetStreamRotation(ID3D11VideoProcessor*, UINT, BOOL, D3D11_VIDEO_PROCESSOR_ROTATION) override {}
    HRESULT VideoProcessorBlt(ID3D11VideoProcessor*, ID3D11VideoProcessorOutputView* view, UINT frame, UINT count,
                              const D3D11_VIDEO_PROCESSOR_STREAM* streams) override {
        targets.push_back(view);
        EXPECT_EQ(frame, 0u);
        EXPECT_EQ(count, 1u);
        EXPECT_TRUE(streams[0].Enable);
        if (failures.empty()) return S_OK;
        HRESULT hr = failures.front();
        failures.pop_front();
        return hr;
    }
    std::vector<ID3D11VideoProcessorOutputView*> targets;
    std::deque<HRESULT> failures;
};

// One step of a scripted duplication.
struct Frame {
    Frame(HRESULT s = S_OK, std::int64_t present = 0, std::int64_t mouse = 0, std::function<void()> b = {})
        : status(s), presentTime(present), mouseTime(mouse), before(std::move(b)) {}
    HRESULT status;                // what AcquireNextFrame returns
    std::int64_t presentTime;      // LastPresentTime, 0 for none
    std::int64_t mouseTime;        // LastMouseUpdateTime, 0 for none
    std::function<void()> before;  // runs before the call returns
};

// Returns the scripted frames in turn, then the generator's; without a
// generator it waits out each time-out on the test clock and reports
// WAIT_TIMEOUT.
class ScriptedDuplication final : public platform::ComObject<IDXGIOutputDuplication> {
public:
    // Holds a reference to `image`, the desktop image it hands out.
    explicit ScriptedDuplication(ID3D11Texture2D* image, UINT width = 0, UINT height = 0)
        : width_(width), height_(height) {
        image->AddRef();
        image_.attach(image);
    }
    void GetDesc(DXGI_OUTDUPL_DESC* desc) override {
        *desc = {};
        desc->ModeDesc.Width = width_;
        desc->ModeDesc.Height = height_;
    }
    HRESULT AcquireNextFrame(UINT timeoutMs, DXGI_OUTDUPL_FRAME_INFO* info, IDXGIResource** resource) override {
        timeouts.push_back(timeoutMs);
        *resource = nullptr;
        if (onEachCall) onEachCall();
        if (frames.empty() && generator) frames.push_back(generator(timeoutMs));
        if (frames.empty()) {
            platform::testclock::advanceMs(timeoutMs);
            return DXGI_ERROR_WAIT_TIMEOUT;
        }
        Frame f = frames.front();
        frames.pop_front();
        if (f.before) f.before();
        if (FAILED(f.status)) return f.status;
        ++held;
        info->LastPresentTime.QuadPart = f.presentTime;
        info->LastMouseUpdateTime.QuadPart = f.mouseTime;
        image_->QueryInterface(IID_IDXGIResource, reinterpret_cast<void**>(resource));
        return S_OK;
    }
    HRESULT ReleaseFrame() override {
        --held;
        return S_OK;
    }
    std::deque<Frame> frames;
    // Makes the next frame when the script is used up (null: time-outs).
    std::function<Frame(UINT timeoutMs)> generator;
    std::vector<UINT> timeouts;
    std::function<void()> onEachCall;  // runs first in every call
    int held = 0;

private:
    CP<ID3D11Texture2D> image_;
    UINT width_;
    UINT height_;
};

class FakeInputView final : public platform::ComObject<ID3D11VideoProcessorInputView> {
public:
    void GetResource(ID3D11Resource** resource) override { *resource = nullptr; }
    void GetDesc(D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC* desc) override { *desc = {}; }
};

// Makes input views (or refuses with `inputViewStatus`); nothing else.
class FakeVideoDevice final : public platform::ComObject<ID3D11VideoDevice> {
public:
    HRESULT CreateVideoProcessorEnumerator(const D3D11_VIDEO_PROCESSOR_CONTENT_DESC*,
                                           ID3D11VideoProcessorEnumerator**) override {
        return E_NOTIMPL;
    }
    HRESULT CreateVideoProcessor(ID3D11VideoProcessorEnumerator*, UINT, ID3D11VideoProcessor**) override {
        return E_NOTIMPL;
    }
    HRESULT CreateVideoProcessorInputView(ID3D11Resource*, ID3D11VideoProcessorEnumerator*,
                                          const D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC*,
                                          ID3D11VideoProcessorInputView** view) override {
        *view = nullptr;
        if (FAILED(inputViewStatus)) return inputViewStatus;
        *view = new FakeInputView;
        return S_OK;
    }
    HRESULT CreateVideoProcessorOutputView(ID3D11Resource*, ID3D11VideoProcessorEnumerator*,
                                           const D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC*,
                                           ID3D11VideoProcessorOutputView**) override {
        return E_NOTIMPL;
    }
    HRESULT inputViewStatus = S_OK;
};

class ScriptedOutput final : public platform::ComObject<IDXGIOutput1> {
public:
    HRESULT GetDesc(DXGI_OUTPUT_DESC* desc) override {
        *desc = {};
        return S_OK;
    }
    HRESULT DuplicateOutput(IUnknown*, IDXGIOutputDuplication** out) override {
        ++attempts;
        if (onAttempt) onAttempt();
        if (refusals > 0) {
            --refusals;
            *out = nullptr;
            return DXGI_ERROR_NOT_CURRENTLY_AVAILABLE;
        }
        next->AddRef();
        *out = next;
        return S_OK;
    }
    int refusals = 0;
    int attempts = 0;
    std::function<void()> onAttempt;
    IDXGIOutputDuplication* next = nullptr;
};

inline CP<ID3D11Texture2D> makeTexture(ID3D11Device* device, int w, int h, DXGI_FORMAT format,
                                       D3D11_USAGE usage = D3D11_USAGE_DEFAULT) {
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = static_cast<UINT>(w);
    desc.Height = static_cast<UINT>(h);
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = format;
    desc.SampleDesc.Count = 1;
    desc.Usage = usage;
    desc.CPUAccessFlags = usage == D3D11_USAGE_STAGING ? D3D11_CPU_ACCESS_READ : 0;
    desc.BindFlags = usage == D3D11_USAGE_STAGING ? 0 : D3D11_BIND_RENDER_TARGET;
    CP<ID3D11Texture2D> texture;
    EXPECT_EQ(device->CreateTexture2D(&desc, nullptr, texture.put()), S_OK);
    return texture;
}

// A Sender with capture and conversion objects in place (small pictures),
// a video context double and a socket pair whose far end is `tablet`.
class SenderFixture : public ::testing::Test {
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 32;

    void SetUp() override {
        platform::faults::clear();
        ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                    s.d3dDevice.put(), nullptr, s.d3dContext.put()),
                  S_OK);
        s.pictureWidth = kWidth;
        s.pictureHeight = kHeight;
        s.desktopWidth = kWidth;
        s.desktopHeight = kHeight;
        s.desktopTexture = makeTexture(s.d3dDevice.get(), kWidth, kHeight, DXGI_FORMAT_B8G8R8A8_UNORM);
        s.composeTexture = makeTexture(s.d3dDevice.get(), kWidth, kHeight, DXGI_FORMAT_B8G8R8A8_UNORM);
        s.nv12Texture = makeTexture(s.d3dDevice.get(), kWidth, kHeight, DXGI_FORMAT_NV12);
        s.stagingTexture = makeTexture(s.d3dDevice.get(), kWidth, kHeight, DXGI_FORMAT_NV12, D3D11_USAGE_STAGING);
        for (int i = 0; i < 4; ++i) {
            s.ringTextures[i] = makeTexture(s.d3dDevice.get(), kWidth, kHeight, DXGI_FORMAT_NV12);
            s.ringViews[i].attach(new FakeOutputView);
        }
        s.vpOutputView.attach(new FakeOutputView);
        video = new FakeVideoContext;
        s.videoContext.attach(video);
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        s.peerSocket = fds[0];
        tablet = fds[1];
    }
    void TearDown() override {
        platform::faults::clear();
        if (tablet >= 0) close(tablet);
        if (s.peerSocket != INVALID_SOCKET) close(s.peerSocket);
        s.peerSocket = INVALID_SOCKET;
    }

    // Everything the tablet has received so far, without waiting.
    std::vector<unsigned char> received() {
        std::vector<unsigned char> all;
        unsigned char buffer[65536];
        for (;;) {
            ssize_t n = recv(tablet, buffer, sizeof(buffer), MSG_DONTWAIT);
            if (n <= 0) break;
            all.insert(all.end(), buffer, buffer + n);
        }
        return all;
    }
    void closeTablet() {
        if (tablet >= 0) close(tablet);
        tablet = -1;
    }

    Sender s;
    FakeVideoContext* video = nullptr;
    int tablet = -1;
};

}  // namespace streamtest
