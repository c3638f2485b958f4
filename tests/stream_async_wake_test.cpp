// The streaming loop with the real asynchronous x264 transform on the real
// clock: while the encoder holds a picture the loop sleeps on the encoder,
// which wakes it with its output, instead of polling the desktop every
// millisecond.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/kernel.h"
#include "platform/mf_registry.h"
#include "stream_fixture.h"
#include "test_support.h"

namespace {

using Clock = std::chrono::steady_clock;
using streamtest::Frame;
using streamtest::ScriptedDuplication;

class AsyncWake : public streamtest::SenderFixture {
protected:
    void SetUp() override {
        SenderFixture::SetUp();
        platform::mf::restoreBuiltInTransforms();
        s.options.software = true;
        s.options.mft = 2;  // the asynchronous x264 transform
        StderrCapture quiet;
        ASSERT_TRUE(s.pickEncoder());
        ASSERT_TRUE(s.encoderAsync);
        duplication = new ScriptedDuplication(s.desktopTexture.get());
        s.duplication.attach(duplication);
    }
    void TearDown() override {
        s.encoder.reset();
        s.encoderEvents.reset();
        SenderFixture::TearDown();
    }
    ScriptedDuplication* duplication = nullptr;
};

TEST_F(AsyncWake, TheLoopSleepsOnTheEncoderInsteadOfPolling) {
    // The desktop changes every 16 ms for a second; an AcquireNextFrame call
    // waits for real until the next change or its time-out. The calls that
    // do not wait, and those that wait while the encoder holds a picture,
    // are counted.
    const Clock::time_point start = Clock::now();
    Clock::time_point nextChange = start;
    int pollsWhileEncoding = 0, lookups = 0;
    duplication->generator = [&](UINT timeoutMs) {
        if (timeoutMs == 0) ++lookups;
        if (s.inFlight > 0 && timeoutMs > 0) ++pollsWhileEncoding;
        if (Clock::now() - start > std::chrono::seconds(1)) closeTablet();
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeoutMs);
        if (nextChange > until) {
            std::this_thread::sleep_until(until);
            return Frame(DXGI_ERROR_WAIT_TIMEOUT);
        }
        std::this_thread::sleep_until(nextChange);
        nextChange += std::chrono::milliseconds(16);
        LARGE_INTEGER now{};
        QueryPerformanceCounter(&now);
        return Frame(S_OK, now.QuadPart);
    };
    StderrCapture log;
    EXPECT_EQ(s.stream(), 0);
    EXPECT_GE(s.statPictures, 20u);
    // A picture inside the encoder is waited for on the encoder, its output
    // sent, and the desktop then looked at without waiting. (A picture that
    // falls due while the encoder still holds the previous one is the only
    // reason to wait on the desktop meanwhile; generous for a loaded
    // machine.)
    EXPECT_GE(lookups, 1);
    EXPECT_LE(pollsWhileEncoding, static_cast<int>(s.statPictures / 4));
}

}  // namespace
