// An X server that stops answering (SIGSTOP) while it is captured: the
// duplication, the pointer and a new duplication give up after a bounded
// wait as for a server that went away, and everything comes back when the
// server goes on. End to end, the sender neither hangs nor misses the
// tablet's departure meanwhile.
#include <gtest/gtest.h>

#include "capture_x_support.h"
#include "e2e_pipeline.h"
#include "platform/winuser.h"
#include "x_server_fixture.h"

namespace {

constexpr int kStartMs = 60000;  // sanitizer builds start slowly

class StoppedX : public OnXvfb<640, 480> {
protected:
    void TearDown() override {
        if (server) server->resume();
    }
};

TEST_F(StoppedX, CaptureAndPointerGiveUpAndComeBackWhenTheServerGoesOn) {
    server->becomeDisplay();
    Sender sender;
    bool ok = false;
    initCaptureLines(sender, L"screen", false, ok);
    ASSERT_TRUE(ok);
    DXGI_OUTDUPL_FRAME_INFO info{};
    ASSERT_EQ(acquireFrame(sender, 1000, info), S_OK);
    CURSORINFO cursor{};
    cursor.cbSize = sizeof(cursor);
    ASSERT_TRUE(GetCursorInfo(&cursor));

    server->stop();
    EXPECT_EQ(acquireUntil(sender, [](HRESULT hr, const DXGI_OUTDUPL_FRAME_INFO&) { return FAILED(hr); }),
              DXGI_ERROR_ACCESS_LOST);
    EXPECT_FALSE(GetCursorInfo(&cursor));
    CP<IDXGIOutputDuplication> again;
    EXPECT_TRUE(FAILED(sender.dxgiOutput->DuplicateOutput(sender.d3dDevice.get(), again.put())));
    EXPECT_FALSE(again);

    server->resume();
    EXPECT_TRUE(GetCursorInfo(&cursor));
    ASSERT_EQ(sender.dxgiOutput->DuplicateOutput(sender.d3dDevice.get(), sender.duplication.put()), S_OK);
    info = DXGI_OUTDUPL_FRAME_INFO{};
    EXPECT_EQ(acquireFrame(sender, 2000, info), S_OK);
    EXPECT_NE(info.LastPresentTime.QuadPart, 0);
}

// Stopped before the sender starts: the start ends (exit 2) within seconds
// and says that the display does not answer, not that the monitor is not
// there; nothing of the attempt to connect outlives the process's exit.
TEST_F(StoppedX, AServerStoppedBeforeTheStartIsNamedAsNotAnswering) {
    server->stop();
    char pattern[] = "/tmp/vym-x-stopped-XXXXXX";
    std::string dir = mkdtemp(pattern);
    std::int64_t began = e2e::monotonicUs();
    int code = -1;
    {
        e2e::Child sender(
            {e2e::senderPath(), "--software", "--device", "screen", "--port", std::to_string(e2e::freePort())},
            server->display(), dir + "/out", dir + "/log");
        code = sender.waitMs(20000);
    }
    std::int64_t tookMs = (e2e::monotonicUs() - began) / 1000;
    std::string log = e2e::readFile(dir + "/log");
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    EXPECT_EQ(code, 2) << log;
    EXPECT_LT(tookMs, 10000) << log;
    std::vector<std::string> lines = e2e::linesOf(log);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "the X display " + server->display() + " does not answer"),
              lines.end())
        << log;
}

// The sender streaming a screen that changes, until the server is stopped
// and the capture is lost.
class StoppedXStream : public StoppedX {
protected:
    void SetUp() override {
        StoppedX::SetUp();
        if (!server) return;
        client = std::make_unique<XClient>(server->display());
        ASSERT_TRUE(client->connected());
        client->fill(0, 0, 640, 480, 0x404040);
        pipeline = std::make_unique<e2e::Pipeline>(server->display());
        pipeline->startSender();
        pipeline->startReceiver({"--seconds", "60"});
        ASSERT_TRUE(pipelineHasPictures(1, kStartMs)) << pipeline->logs();
        server->stop();
        ASSERT_TRUE(pipeline->waitForSenderLine(
            "capture lost (display change, lock screen or secure desktop); waiting to restart capture", 20000))
            << pipeline->logs();
    }
    void TearDown() override {
        pipeline.reset();
        client.reset();
        StoppedX::TearDown();
    }
    bool pipelineHasPictures(std::size_t count, int ms) {
        std::int64_t end = e2e::monotonicUs() + static_cast<std::int64_t>(ms) * 1000;
        while (e2e::monotonicUs() < end) {
            if (pipeline->pictureTimes().size() >= count) return true;
            if (!pipeline->receiver().running() || !pipeline->sender().running()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    std::unique_ptr<XClient> client;
    std::unique_ptr<e2e::Pipeline> pipeline;
};

TEST_F(StoppedXStream, TabletLeavingWhileTheServerIsStoppedEndsTheSender) {
    pipeline->receiver().stop();
    EXPECT_EQ(pipeline->sender().waitMs(10000), 0) << pipeline->logs();
    std::vector<std::string> lines = e2e::linesOf(pipeline->senderLog());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "tablet disconnected") << pipeline->logs();
}

TEST_F(StoppedXStream, ServerThatGoesOnLetsStreamingResume) {
    std::size_t before = pipeline->pictureTimes().size();
    server->resume();
    ASSERT_TRUE(pipeline->waitForSenderLine("capture restored", 20000)) << pipeline->logs();
    // A new connection: the stopped one may still hold requests in flight.
    XClient after(server->display());
    ASSERT_TRUE(after.connected());
    after.fill(100, 100, 200, 200, 0xFFFFFF);
    after.sync();
    EXPECT_TRUE(pipelineHasPictures(before + 1, 20000)) << pipeline->logs();
    pipeline->receiver().stop();
    EXPECT_EQ(pipeline->sender().waitMs(10000), 0) << pipeline->logs();
}

}  // namespace
