// Capture from a real wlroots compositor: sway headless, started by the
// test, copied through the screen-copy protocol. The sender and the
// receiver (as "adb") run as real processes; pictures are decoded by
// libavcodec. Each test keeps to a few dozen frames of a small output: a
// software compositor is costly.
#include <gtest/gtest.h>

#include <algorithm>

#include "colour_fields.h"
#include "e2e_pipeline.h"
#include "wayland_compositor.h"

namespace {

using e2e::Pipeline;

constexpr int kStartMs = 60000;  // sanitizer builds start slowly

// Runs the sender to its end with the compositor's environment; its log.
std::string runSender(const Sway& sway, const std::vector<std::string>& args, int& code) {
    char pattern[] = "/tmp/vym-sway-run-XXXXXX";
    std::string dir = mkdtemp(pattern);
    std::vector<std::string> argv = {e2e::senderPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    {
        e2e::Child sender(argv, "", dir + "/out", dir + "/log", sway.environment());
        code = sender.waitMs(kStartMs);
    }
    std::string log = e2e::readFile(dir + "/log");
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return log;
}

bool hasLine(const std::string& log, const std::string& line) {
    std::vector<std::string> lines = e2e::linesOf(log);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

void expectSenderEndedByTheTablet(Pipeline& p) {
    EXPECT_EQ(p.sender().waitMs(10000), 0) << p.logs();
    std::vector<std::string> lines = e2e::linesOf(p.senderLog());
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back() == "tablet disconnected" || lines.back() == "tablet went away while sending") << p.logs();
}

TEST(SwayCapture, ListsEachOutputByNameWithItsSizeAndCapturesTheOneNamed) {
    auto sway = Sway::start(640, 480);
    if (!sway) GTEST_SKIP() << Sway::missing();
    ASSERT_TRUE(sway->command("create_output"));
    ASSERT_TRUE(sway->command("output HEADLESS-2 mode 800x600 position 640 0"));
    const std::string adapter = "Wayland compositor " + sway->socket() + " (screencopy)";

    int code = -1;
    std::string log = runSender(*sway, {"--list", "--software", "--device", "headless-2"}, code);
    EXPECT_EQ(code, 0) << log;
    EXPECT_TRUE(hasLine(log, "adapter 0 (" + adapter + "): output 0 = HEADLESS-1  640x480")) << log;
    EXPECT_TRUE(hasLine(log, "adapter 0 (" + adapter + "): output 1 = HEADLESS-2  800x600")) << log;
    EXPECT_TRUE(hasLine(log, "capturing HEADLESS-2 on adapter " + adapter + " (other)")) << log;
    EXPECT_TRUE(hasLine(log, "picture size 800x600")) << log;

    // A name the compositor does not have is no monitor; outside list mode
    // that ends the sender with the code of a capture that cannot be set up.
    log = runSender(*sway, {"--software", "--device", "DP-9", "--port", std::to_string(e2e::freePort())}, code);
    EXPECT_EQ(code, 2) << log;
    EXPECT_TRUE(hasLine(log, "monitor DP-9 not found")) << log;
}

// Stopped before the sender starts: the start ends (exit 2) within seconds
// and says that the compositor does not answer, not that the monitor is
// not there.
TEST(SwayCapture, ACompositorStoppedBeforeTheStartIsNamedAsNotAnswering) {
    auto sway = Sway::start(640, 480);
    if (!sway) GTEST_SKIP() << Sway::missing();
    sway->pause();
    int code = -1;
    std::int64_t began = e2e::monotonicUs();
    std::string log =
        runSender(*sway, {"--software", "--device", "HEADLESS-1", "--port", std::to_string(e2e::freePort())}, code);
    std::int64_t tookMs = (e2e::monotonicUs() - began) / 1000;
    sway->resume();
    EXPECT_EQ(code, 2) << log;
    EXPECT_LT(tookMs, 10000) << log;
    EXPECT_TRUE(hasLine(log, "the Wayland compositor " + sway->socket() + " does not answer")) << log;
}

// A turned or mirrored output: the compositor copies it in the monitor's
// own orientation, and the picture shows it as the person sees it. Three
// corners marked apart tell every turn and mirror from the others.
TEST(SwayEndToEnd, ATurnedOrMirroredOutputComesUpright) {
    auto sway = Sway::start(640, 480);
    if (!sway) GTEST_SKIP() << Sway::missing();
    struct Case {
        const char* transform;
        int width, height;  // as the person sees the output
    };
    for (const Case& c : {Case{"90", 480, 640}, Case{"180", 640, 480}, Case{"flipped-270", 480, 640}}) {
        SCOPED_TRACE(c.transform);
        const std::vector<Field> marks = {{10, 10, 100, 80, 0xFF0000},
                                          {c.width - 110, 10, 100, 80, 0x00FF00},
                                          {10, c.height - 90, 100, 80, 0x0000FF}};
        const std::string image = sway->sharedFile(std::string("marks-") + c.transform + ".png");
        ASSERT_TRUE(writeFieldsPng(image, c.width, c.height, 0x404040, marks));
        ASSERT_TRUE(sway->command(std::string("output HEADLESS-1 transform ") + c.transform));
        ASSERT_TRUE(sway->command("output HEADLESS-1 bg " + image + " center"));

        Pipeline p(sway->environment(), "HEADLESS-1");
        p.startSender();
        p.startReceiver({"--seconds", "2"});
        ASSERT_TRUE(p.waitForPictures(1, kStartMs)) << p.logs();
        ASSERT_EQ(p.receiver().waitMs(20000), 0) << p.logs();
        e2e::Picture picture;
        ASSERT_TRUE(picture.load(p.pngPath())) << p.logs();
        ASSERT_EQ(picture.width, c.width) << p.logs();
        ASSERT_EQ(picture.height, c.height) << p.logs();
        for (const Field& m : marks) {
            std::uint32_t got = picture.at(m.x + 50, m.y + 40);
            EXPECT_LE(e2e::colourDistance(got, m.rgb), 10)
                << std::hex << "mark 0x" << m.rgb << " at " << std::dec << m.x + 50 << "," << m.y + 40 << " is 0x"
                << std::hex << got;
        }
        EXPECT_LE(e2e::colourDistance(picture.at(c.width - 60, c.height - 50), 0x404040), 10);
        expectSenderEndedByTheTablet(p);
    }
}

TEST(SwayEndToEnd, PaintedFieldsComeBackInPlaceWithStudioRangeDecodedBack) {
    auto sway = Sway::start(640, 480);
    if (!sway) GTEST_SKIP() << Sway::missing();
    std::vector<Field> fields;
    for (const e2e::ColourField& f : e2e::colourFields())
        fields.push_back(Field{f.x, f.y, e2e::kFieldWidth, e2e::kFieldHeight, f.rgb});
    const std::string image = sway->sharedFile("fields.png");
    ASSERT_TRUE(writeFieldsPng(image, 640, 480, 0x000000, fields));
    ASSERT_TRUE(sway->command("output HEADLESS-1 bg " + image + " center"));

    Pipeline p(sway->environment(), "HEADLESS-1");
    p.startSender();
    p.startReceiver({"--seconds", "2"});
    ASSERT_TRUE(p.waitForPictures(1, kStartMs)) << p.logs();
    ASSERT_EQ(p.receiver().waitMs(20000), 0) << p.logs();
    EXPECT_EQ(p.summary("decode_errors"), 0) << p.logs();
    EXPECT_EQ(p.summary("framing_errors"), 0) << p.logs();

    e2e::Picture picture;
    ASSERT_TRUE(picture.load(p.pngPath())) << p.logs();
    e2e::expectColourFields(picture);
    expectSenderEndedByTheTablet(p);
}

TEST(SwayEndToEnd, StillScreenSendsNothingAndANewModeIsFollowedAndLetterboxed) {
    auto sway = Sway::start(640, 480);
    if (!sway) GTEST_SKIP() << Sway::missing();
    ASSERT_TRUE(sway->command("output HEADLESS-1 bg #FFFFFF solid_color"));

    Pipeline p(sway->environment(), "HEADLESS-1");
    p.startSender();
    p.startReceiver({"--seconds", "6"});
    ASSERT_TRUE(p.waitForPictures(1, kStartMs)) << p.logs();
    // Let the background settle, then watch a still screen.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const std::size_t settled = p.pictureTimes().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(p.pictureTimes().size(), settled) << "a still screen made pictures\n" << p.logs();

    ASSERT_TRUE(sway->command("output HEADLESS-1 mode 1280x1024"));
    EXPECT_TRUE(
        p.waitForSenderLine("screen size changed from 640x480 to 1280x1024: scaled into the 640x480 picture", 20000))
        << p.logs();
    ASSERT_EQ(p.receiver().waitMs(30000), 0) << p.logs();
    EXPECT_EQ(p.summary("decode_errors"), 0) << p.logs();
    std::string log = p.senderLog();
    EXPECT_TRUE(
        hasLine(log, "capture lost (display change, lock screen or secure desktop); waiting to restart capture"))
        << log;
    EXPECT_TRUE(hasLine(log, "capture restored")) << log;

    // 1280 × 1024 into 640 × 480: a column 600 wide from x = 20, black bars
    // beside it.
    e2e::Picture picture;
    ASSERT_TRUE(picture.load(p.pngPath())) << p.logs();
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 480);
    for (int y : {10, 240, 470}) {
        EXPECT_LE(e2e::colourDistance(picture.at(8, y), 0x000000), 10) << "left bar at y " << y;
        EXPECT_LE(e2e::colourDistance(picture.at(320, y), 0xFFFFFF), 10) << "image at y " << y;
        EXPECT_LE(e2e::colourDistance(picture.at(631, y), 0x000000), 10) << "right bar at y " << y;
    }
    expectSenderEndedByTheTablet(p);
}

TEST(SwayEndToEnd, ACompositorThatGoesAwayIsALostCaptureRestoredWhenItReturns) {
    auto sway = Sway::start(640, 480);
    if (!sway) GTEST_SKIP() << Sway::missing();
    ASSERT_TRUE(sway->command("output HEADLESS-1 bg #3060C0 solid_color"));

    Pipeline p(sway->environment(), "HEADLESS-1");
    p.startSender();
    p.startReceiver({"--seconds", "30"});
    ASSERT_TRUE(p.waitForPictures(1, kStartMs)) << p.logs();
    // The compositor ends and comes back on the same socket a moment later:
    // the capture is lost and restored, and the tablet stays connected.
    const std::int64_t back = e2e::monotonicUs();
    ASSERT_TRUE(sway->restart());
    ASSERT_TRUE(sway->command("output HEADLESS-1 bg #C06030 solid_color"));
    EXPECT_TRUE(p.waitForSenderLine("capture restored", 20000)) << p.logs();
    EXPECT_TRUE(hasLine(p.senderLog(),
                        "capture lost (display change, lock screen or secure desktop); waiting to restart capture"))
        << p.logs();
    // Pictures come again, showing the new compositor's screen.
    std::int64_t end = e2e::monotonicUs() + 20'000'000;
    bool pictureAfter = false;
    while (!pictureAfter && e2e::monotonicUs() < end && p.receiver().running()) {
        for (std::int64_t t : p.pictureTimes()) pictureAfter = pictureAfter || t > back;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(pictureAfter) << p.logs();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    p.receiver().stop();
    expectSenderEndedByTheTablet(p);
}

}  // namespace
