// End to end on a real X server: vym-sender and the receiver (as "adb") as
// real processes over real loopback, pictures decoded by libavcodec.
#include <gtest/gtest.h>

#include <algorithm>

#include "colour_fields.h"
#include "e2e_pipeline.h"
#include "x_server_fixture.h"

namespace {

using e2e::Pipeline;
using EndToEnd = OnXvfb<640, 480>;
using EndToEndXorg = OnXorgDummy;

constexpr int kStartMs = 60000;  // sanitizer builds start slowly

// Waits until the receiver has decoded a picture.
bool waitForFirstPicture(Pipeline& p, int ms) {
    std::int64_t end = e2e::monotonicUs() + static_cast<std::int64_t>(ms) * 1000;
    while (e2e::monotonicUs() < end) {
        if (!p.pictureTimes().empty()) return true;
        if (!p.receiver().running() || !p.sender().running()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The sender ends by itself once the receiver has closed the connection,
// with exit code 0 and its farewell line, and never goes back to waiting.
void expectSenderEndedByTheTablet(Pipeline& p) {
    EXPECT_EQ(p.sender().waitMs(10000), 0) << p.logs();
    std::vector<std::string> lines = e2e::linesOf(p.senderLog());
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back() == "tablet disconnected" || lines.back() == "tablet went away while sending") << p.logs();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "tablet connected"), 1) << p.logs();
}

// Both ways a picture reaches the encoder: as a GPU texture, and read back
// into memory (--copy).
class ColourFields : public OnXvfb<640, 480>, public ::testing::WithParamInterface<const char*> {};
INSTANTIATE_TEST_SUITE_P(EndToEnd, ColourFields, ::testing::Values("gpu-texture", "readback"));

TEST_P(ColourFields, ComeBackInPlaceWithStudioRangeDecodedBack) {
    const bool readback = std::string(GetParam()) == "readback";
    XClient client(server->display());
    ASSERT_TRUE(client.connected());
    client.movePointer(639, 479);
    client.fill(0, 0, 640, 480, 0x000000);
    for (const e2e::ColourField& f : e2e::colourFields())
        client.fill(f.x, f.y, e2e::kFieldWidth, e2e::kFieldHeight, f.rgb);
    client.sync();

    Pipeline p(server->display());
    if (readback)
        p.startSender({"--copy"});
    else
        p.startSender();
    p.startReceiver({"--seconds", "2"});
    ASSERT_TRUE(waitForFirstPicture(p, kStartMs)) << p.logs();
    ASSERT_EQ(p.receiver().waitMs(20000), 0) << p.logs();
    EXPECT_EQ(p.summary("decode_errors"), 0) << p.logs();
    EXPECT_EQ(p.summary("framing_errors"), 0) << p.logs();

    e2e::Picture picture;
    ASSERT_TRUE(picture.load(p.pngPath())) << p.logs();
    e2e::expectColourFields(picture);

    expectSenderEndedByTheTablet(p);
}

TEST_F(EndToEnd, PointerMoveAloneMakesAPictureWithThePointerInPlaceAndAStillScreenMakesNone) {
    XClient client(server->display());
    ASSERT_TRUE(client.connected());
    client.movePointer(600, 40);
    client.fill(0, 0, 640, 480, 0x808080);
    client.sync();

    Pipeline p(server->display());
    p.startSender();
    p.startReceiver({"--seconds", "4"});
    ASSERT_TRUE(waitForFirstPicture(p, kStartMs)) << p.logs();
    const std::int64_t firstUs = p.pictureTimes().front();
    // A still screen: after the idle flush nothing more comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    const std::int64_t moveUs = e2e::monotonicUs();
    client.movePointer(200, 150);
    client.sync();
    XClient::CursorImage cursor = client.cursor();
    ASSERT_EQ(p.receiver().waitMs(20000), 0) << p.logs();

    std::vector<std::int64_t> times = p.pictureTimes();
    int stillPictures = 0, afterMove = 0;
    for (std::int64_t t : times) {
        if (t > firstUs + 500'000 && t < moveUs) ++stillPictures;
        if (t > moveUs) ++afterMove;
    }
    EXPECT_EQ(stillPictures, 0) << p.logs();
    EXPECT_GE(afterMove, 1) << "the pointer move alone made a picture\n" << p.logs();
    EXPECT_EQ(p.summary("decode_errors"), 0) << p.logs();

    e2e::Picture picture;
    ASSERT_TRUE(picture.load(p.pngPath())) << p.logs();
    ASSERT_EQ(cursor.x, 200);
    ASSERT_EQ(cursor.y, 150);
    ASSERT_FALSE(cursor.argb.empty());
    // Every opaque pixel of the pointer image that is far from grey shows
    // at its place (image origin = position − hot spot).
    int opaque = 0, shown = 0;
    for (int y = 0; y < cursor.height; ++y)
        for (int x = 0; x < cursor.width; ++x) {
            std::uint32_t argb = cursor.argb[static_cast<std::size_t>(y) * cursor.width + x];
            if ((argb >> 24) != 0xFF || e2e::colourDistance(argb & 0xFFFFFF, 0x808080) < 100) continue;
            ++opaque;
            std::uint32_t got = picture.at(cursor.x - cursor.hotX + x, cursor.y - cursor.hotY + y);
            if (e2e::colourDistance(got, 0x808080) > 40) ++shown;
        }
    ASSERT_GT(opaque, 10);
    EXPECT_GE(shown, opaque * 8 / 10) << shown << " of " << opaque << " pointer pixels";
    // Where the pointer was before, the grey is back.
    EXPECT_LE(e2e::colourDistance(picture.at(602, 42), 0x808080), 10);

    expectSenderEndedByTheTablet(p);
}

TEST_F(EndToEnd, BusyScreenIsPacedAndEveryPictureDecodes) {
    XClient client(server->display());
    ASSERT_TRUE(client.connected());
    client.fill(0, 0, 640, 480, 0x000000);
    Pipeline p(server->display());
    p.startSender();
    p.startReceiver({"--seconds", "4"});
    ASSERT_TRUE(waitForFirstPicture(p, kStartMs)) << p.logs();
    // The screen changes every 2 ms, far faster than 60 pictures/s.
    const std::int64_t busyStart = e2e::monotonicUs();
    for (int i = 0; p.receiver().running() && e2e::monotonicUs() - busyStart < 2'000'000; ++i) {
        client.fill((i * 7) % 560, (i * 5) % 400, 80, 80, (i & 1) ? 0xFFFFFF : 0x0000FF);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const std::int64_t busyEnd = e2e::monotonicUs();
    ASSERT_EQ(p.receiver().waitMs(20000), 0) << p.logs();
    int busy = 0;
    for (std::int64_t t : p.pictureTimes())
        if (t > busyStart + 200'000 && t <= busyEnd) ++busy;
    double rate = busy / ((busyEnd - busyStart - 200'000) / 1e6);
    // Pictures start at most every 85 % of the 16.7 ms interval; the lower
    // bound only shows that pictures kept flowing (a loaded CI machine with
    // a sanitizer build is slow).
    EXPECT_LE(rate, 72.0) << p.logs();
    EXPECT_GE(rate, 10.0) << p.logs();
    EXPECT_EQ(p.summary("decode_errors"), 0) << p.logs();
    expectSenderEndedByTheTablet(p);
}

// The index of the asynchronous x264 transform in the sender's list, or -1.
int asyncEncoderIndex(const std::string& display) {
    for (int i = 0; i < 6; ++i) {
        std::string command = "DISPLAY=" + display + " " + e2e::senderPath() + " --list --software --device " +
                              e2e::firstMonitor(display) + " --mft " + std::to_string(i) + " 2>&1";
        FILE* out = popen(command.c_str(), "r");
        if (out == nullptr) return -1;
        char line[512];
        bool async = false;
        while (std::fgets(line, sizeof(line), out) != nullptr)
            if (std::string(line).rfind("using encoder", 0) == 0 &&
                std::string(line).find("(asynchronous)") != std::string::npos)
                async = true;
        pclose(out);
        if (async) return i;
    }
    return -1;
}

TEST_F(EndToEnd, AsynchronousEncoderStreamsChangesAndStopsWhenStill) {
    const int index = asyncEncoderIndex(server->display());
    ASSERT_GE(index, 0) << "no asynchronous encoder in the list";
    XClient client(server->display());
    ASSERT_TRUE(client.connected());
    client.movePointer(630, 470);
    client.fill(0, 0, 640, 480, 0x000000);
    Pipeline p(server->display());
    p.startSender({"--mft", std::to_string(index)});
    p.startReceiver({"--seconds", "4"});
    ASSERT_TRUE(waitForFirstPicture(p, kStartMs)) << p.logs();
    const std::int64_t busyStart = e2e::monotonicUs();
    for (int i = 0; e2e::monotonicUs() - busyStart < 1'500'000; ++i) {
        client.fill((i * 7) % 560, (i * 5) % 400, 80, 80, (i & 1) ? 0xFFFFFF : 0xFF0000);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    client.fill(0, 0, 640, 480, 0x00FF00);
    const std::int64_t stillFrom = e2e::monotonicUs();
    ASSERT_EQ(p.receiver().waitMs(20000), 0) << p.logs();
    int busy = 0, still = 0;
    for (std::int64_t t : p.pictureTimes()) {
        if (t > busyStart && t < stillFrom) ++busy;
        if (t > stillFrom + 500'000) ++still;
    }
    EXPECT_GE(busy, 15) << p.logs();
    EXPECT_EQ(still, 0) << "a still screen sends nothing, also with pictures in an asynchronous encoder\n" << p.logs();
    EXPECT_EQ(p.summary("decode_errors"), 0) << p.logs();
    // The last picture is the final green screen: nothing was left inside.
    e2e::Picture picture;
    ASSERT_TRUE(picture.load(p.pngPath())) << p.logs();
    EXPECT_LE(e2e::colourDistance(picture.at(320, 240), 0x00FF00), 10);
    EXPECT_NE(p.senderLog().find("using encoder #" + std::to_string(index) + ": "), std::string::npos);
    expectSenderEndedByTheTablet(p);
}

// Paints random pixels over the whole 640 x 480 screen: pictures that
// hardly compress.
void paintNoise(XClient& client, std::uint32_t seed) {
    xcb_connection_t* c = client.connection();
    xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, client.root(), 0, nullptr);
    std::vector<std::uint32_t> band(640 * 40);
    for (int y = 0; y < 480; y += 40) {
        for (std::uint32_t& px : band) {
            seed = seed * 1664525u + 1013904223u;
            px = seed >> 8;
        }
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, client.root(), gc, 640, 40, 0, static_cast<int16_t>(y), 0, 24,
                      static_cast<std::uint32_t>(band.size() * 4), reinterpret_cast<const std::uint8_t*>(band.data()));
    }
    xcb_free_gc(c, gc);
    client.sync();
}

TEST_F(EndToEnd, SlowTabletHalvesThePictureRateWithItsLine) {
    XClient client(server->display());
    ASSERT_TRUE(client.connected());
    paintNoise(client, 1);
    Pipeline p(server->display());
    p.startSender();
    // A tablet that takes 600 kB/s through a small window: each noisy
    // picture (about 190 kB) takes far longer to send than the 16.7 ms
    // interval allows, and still enough of them go out in an adaptation
    // window to judge the link by.
    p.startReceiver({"--seconds", "8", "--throttle", "600", "--rcvbuf", "16384"});
    ASSERT_TRUE(waitForFirstPicture(p, kStartMs)) << p.logs();
    bool slow = false;
    for (std::uint32_t i = 2; !slow && p.receiver().running(); ++i) {
        paintNoise(client, i);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        slow = p.waitForSenderLine("the link to the tablet is slow (", 0, true);
    }
    ASSERT_TRUE(slow) << p.logs();
    EXPECT_NE(p.senderLog().find("ms to send a picture): sending every 2nd picture, about 30 pictures/s\n"),
              std::string::npos)
        << p.logs();
    p.receiver().stop();
    // The sender may be blocked in a send to the stalled tablet; once the
    // connection is gone it ends as usual.
    expectSenderEndedByTheTablet(p);
}

TEST_F(EndToEndXorg, SmallerModeOnTheDummyServerIsLetterboxedIntoTheSamePictureSize) {
    XClient client(server->display());
    ASSERT_TRUE(client.connected());
    client.movePointer(1900, 1060);
    client.fill(0, 0, 1920, 1080, 0xFFFFFF);
    client.sync();

    Pipeline p(server->display());
    p.startSender();
    p.startReceiver({"--seconds", "5"});
    ASSERT_TRUE(waitForFirstPicture(p, kStartMs)) << p.logs();
    ASSERT_EQ(server->runClient({"xrandr", "-s", "1280x1024"}), 0);
    ASSERT_TRUE(p.waitForSenderLine("capture restored", 10000)) << p.logs();
    // The new desktop, white all over, with the pointer in its corner.
    XClient after(server->display());
    after.movePointer(1279, 1023);
    after.fill(0, 0, 1280, 1024, 0xFFFFFF);
    after.sync();
    ASSERT_EQ(p.receiver().waitMs(20000), 0) << p.logs();

    EXPECT_TRUE(
        p.waitForSenderLine("screen size changed from 1920x1080 to 1280x1024: scaled into the 1920x1080 picture", 100))
        << p.logs();
    e2e::Picture picture;
    ASSERT_TRUE(picture.load(p.pngPath())) << p.logs();
    ASSERT_EQ(picture.width, 1920);
    ASSERT_EQ(picture.height, 1080);
    // The desktop fills 284..1634 across the whole height; black bars beside.
    for (int y : {10, 540, 1000}) {
        EXPECT_LE(e2e::colourDistance(picture.at(100, y), 0x000000), 8) << y;
        EXPECT_LE(e2e::colourDistance(picture.at(278, y), 0x000000), 8) << y;
        EXPECT_LE(e2e::colourDistance(picture.at(1640, y), 0x000000), 8) << y;
        EXPECT_LE(e2e::colourDistance(picture.at(1850, y), 0x000000), 8) << y;
        EXPECT_LE(e2e::colourDistance(picture.at(292, y), 0xFFFFFF), 8) << y;
        EXPECT_LE(e2e::colourDistance(picture.at(960, y), 0xFFFFFF), 8) << y;
        EXPECT_LE(e2e::colourDistance(picture.at(1600, y), 0xFFFFFF), 8) << y;
    }
    expectSenderEndedByTheTablet(p);
}

}  // namespace
