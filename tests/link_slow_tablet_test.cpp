// Tablets slower than the stream, on a real X server with the shipped
// sender: a reader that takes fewer bytes than the pictures need, one that
// stops reading without closing, and one that takes a large picture slowly.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "e2e_pipeline.h"
#include "link_support.h"
#include "noise_square.h"
#include "sender_process.h"
#include "x_server_fixture.h"

namespace {

using LinkSlowTablet = OnXvfb<640, 480>;

constexpr int kStartMs = 60000;  // sanitizer builds start slowly

struct ReceivedPicture {
    std::int64_t decodedUs;
    std::size_t bytes;
    double delayMs;  // the receiver's clock minus the capture time in the stream
};

std::vector<ReceivedPicture> receivedPictures(const e2e::Pipeline& p) {
    std::vector<ReceivedPicture> pictures;
    for (const std::string& l : e2e::linesOf(p.receiverOut())) {
        long long us = 0;
        std::size_t bytes = 0;
        double ms = 0;
        int n = 0;
        if (std::sscanf(l.c_str(), "picture %d bytes %zu decoded_us %lld latency_ms %lf", &n, &bytes, &us, &ms) == 4)
            pictures.push_back({us, bytes, ms});
    }
    return pictures;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool waitForFirstPicture(e2e::Pipeline& p) {
    const std::int64_t end = e2e::monotonicUs() + kStartMs * 1000LL;
    while (e2e::monotonicUs() < end) {
        if (!receivedPictures(p).empty()) return true;
        if (!p.receiver().running() || !p.sender().running()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The stream of the noise square at the full rate is several times what
// this tablet takes, and a quarter of it fits with room to spare.
TEST_F(LinkSlowTablet, IsNoticedWithinSecondsAndTheDelayIsShortOnceAdapted) {
    NoiseSquare noise(server->display(), 48);
    e2e::Pipeline p(server->display());
    p.startSender();
    p.startReceiver({"--seconds", "30", "--throttle", "45", "--rcvbuf", "8192"});
    ASSERT_TRUE(waitForFirstPicture(p)) << p.logs();
    const std::int64_t connectedUs = receivedPictures(p).front().decodedUs;

    ASSERT_TRUE(p.waitForSenderLine("the link to the tablet is slow (", 20000, true)) << p.logs();
    const double noticedAfterS = (e2e::monotonicUs() - connectedUs) / 1e6;
    // The goal is 5 s; the margin is for a loaded machine. Without a short
    // queue the line took minutes.
    EXPECT_LT(noticedAfterS, 10.0) << p.logs();

    // Two more windows may halve the rate again; then what piled up while
    // the tablet fell behind drains, and the tablet sees fresh pictures.
    const std::int64_t settledUs = e2e::monotonicUs() + 10'000'000;
    const std::int64_t endUs = settledUs + 6'000'000;
    while (e2e::monotonicUs() < endUs && p.receiver().running())
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<double> delays;
    for (const ReceivedPicture& r : receivedPictures(p))
        if (r.decodedUs >= settledUs && r.decodedUs < endUs) delays.push_back(r.delayMs);
    ASSERT_GE(delays.size(), 20u) << p.logs();
    EXPECT_LT(median(delays), 1000.0) << p.logs();
    EXPECT_LT(*std::max_element(delays.begin(), delays.end()), 2000.0) << p.logs();

    // However slow, a tablet that reads is never given up.
    EXPECT_EQ(p.receiver().waitMs(40000), 0) << p.logs();
    EXPECT_NE(p.receiverOut().find("time limit reached"), std::string::npos) << p.logs();
    EXPECT_EQ(p.sender().waitMs(20000), 0) << p.logs();
}

// A picture that takes the tablet far longer than the silence bound to
// read is sent whole, since the tablet keeps taking bytes: it reads a few
// kilobytes at a time through a small receive window, which reopens as it
// reads.
TEST_F(LinkSlowTablet, LargePictureToASlowTabletIsNotGivenUp) {
    XClient client(server->display());
    ASSERT_TRUE(client.connected());
    client.fill(0, 0, 640, 480, 0x000000);
    e2e::Pipeline p(server->display());
    p.startSender();
    p.startReceiver({"--seconds", "20", "--throttle", "10", "--rcvbuf", "8192"});
    ASSERT_TRUE(waitForFirstPicture(p)) << p.logs();
    // A square of noise: one picture of about 80 kB, which the tablet
    // reads in about 8 of the 20 s it runs.
    std::uint32_t seed = 7;
    paintNoise(client, 250, seed);
    ASSERT_EQ(p.receiver().waitMs(60000), 0) << p.logs();
    EXPECT_NE(p.receiverOut().find("time limit reached"), std::string::npos) << p.logs();
    std::size_t largest = 0;
    for (const ReceivedPicture& r : receivedPictures(p)) largest = std::max(largest, r.bytes);
    // Over 6 s of reading at 10 kB/s.
    EXPECT_GT(largest, 60'000u) << p.logs();
    EXPECT_EQ(p.summary("decode_errors"), 0) << p.logs();
    EXPECT_EQ(p.sender().waitMs(20000), 0) << p.logs();
}

// The index of the asynchronous encoder in the sender's list, or -1.
int asynchronousEncoder() {
    for (int i = 0; i < 6; ++i) {
        SenderProcess list({"--list", "--software", "--device", "screen", "--mft", std::to_string(i)});
        list.waitFor("(the log's end)", 60);
        for (const std::string& line : list.lines())
            if (line.rfind("using encoder #" + std::to_string(i) + ":", 0) == 0 &&
                line.find("(asynchronous)") != std::string::npos)
                return i;
    }
    return -1;
}

// A tablet that stops reading and keeps the connection open is given up
// once it has taken nothing for 5 s, whichever encoder's output waits for
// it.
TEST_F(LinkSlowTablet, TabletThatStopsReadingIsGivenUp) {
    server->becomeDisplay();
    NoiseSquare noise(server->display(), 48);
    const int async = asynchronousEncoder();
    ASSERT_GE(async, 0);
    struct Case {
        const char* what;
        std::vector<std::string> options;
        // The send that fails ends the loop itself; an asynchronous
        // encoder's is seen as the connection closing.
        const char* farewell;
    };
    const Case cases[] = {
        {"synchronous encoder", {}, "tablet went away while sending"},
        {"asynchronous encoder", {"--mft", std::to_string(async)}, "tablet disconnected"},
    };
    linktest::TempDir dir;
    const std::string forwarder = linktest::copyClient(dir.path(), "adb");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int port = linktest::freePort();
        std::vector<std::string> args{"--device", "screen", "--software", "--port", std::to_string(port)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        SenderProcess sender(args);
        ASSERT_TRUE(sender.waitFor("ready: waiting for the tablet on 127.0.0.1:" + std::to_string(port), 60))
            << joined(sender.lines());
        linktest::Child tablet(forwarder, port, "stall");
        ASSERT_TRUE(sender.waitFor("tablet connected", 10)) << joined(sender.lines());
        // The queues fill within a second; the sender then waits 5 s. It
        // used to wait for as long as the connection stayed open.
        EXPECT_TRUE(sender.waitFor(c.farewell, 30)) << joined(sender.lines());
        ASSERT_TRUE(sender.endsWithin(5)) << joined(sender.lines());
        EXPECT_EQ(sender.exitCode(), 0);
    }
}

}  // namespace
