// Capture through the desktop portal on GNOME's compositor, headless and
// started by the test with PipeWire, WirePlumber and the portal on a
// private bus. The sharing dialog is answered as a person would, with the
// compositor's remote-desktop pointer; the sender and the receiver (as
// "adb") are real processes and pictures are decoded by libavcodec. Each
// test keeps to a few dozen frames: a software compositor is costly.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <fstream>
#include <thread>

#include "e2e_pipeline.h"
#include "gnome_headless.h"

namespace {

using e2e::Pipeline;

constexpr int kStartMs = 60000;  // sanitizer builds start slowly

struct SenderRun {
    int code = -1;
    std::string log;
};

// Runs the sender to its end with `env`, calling `meanwhile` every second
// while it runs (to answer the dialog).
SenderRun runSender(const std::vector<std::string>& env, const std::vector<std::string>& args,
                    const std::function<void()>& meanwhile = {}) {
    char pattern[] = "/tmp/vym-portal-run-XXXXXX";
    std::string dir = mkdtemp(pattern);
    std::vector<std::string> argv = {e2e::senderPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    SenderRun run;
    {
        e2e::Child sender(argv, "", dir + "/out", dir + "/log", env);
        std::int64_t end = e2e::monotonicUs() + static_cast<std::int64_t>(kStartMs) * 1000;
        while (run.code == -1 && e2e::monotonicUs() < end) {
            run.code = sender.waitMs(1000);
            if (run.code == -1 && meanwhile) meanwhile();
        }
    }
    run.log = e2e::readFile(dir + "/log");
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return run;
}

bool hasLine(const std::string& log, const std::string& line) {
    std::vector<std::string> lines = e2e::linesOf(log);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::vector<std::string> listArgs() { return {"--list", "--software", "--device", "PORTAL-1"}; }
std::vector<std::string> streamArgs() {
    return {"--software", "--device", "PORTAL-1", "--port", std::to_string(e2e::freePort())};
}

std::string tokenFile(const GnomeHeadless& gnome) {
    return gnome.stateDirectory() + "/vym-sender/portal-restore-token";
}

// The first start: the dialog, answered with Share.
bool shareOnce(GnomeHeadless& gnome) {
    SenderRun run = runSender(gnome.environment(), listArgs(), [&] { gnome.acceptShareDialog(); });
    return run.code == 0 && hasLine(run.log, "picture size 1920x1080");
}

TEST(PortalCapture, TheDialogIsAnsweredOnceAndLaterStartsShareTheSameMonitorWithoutIt) {
    auto gnome = GnomeHeadless::start();
    if (!gnome) GTEST_SKIP() << GnomeHeadless::missing();
    const std::string adapter = "desktop portal on Wayland compositor " + gnome->socket();

    // Cancelled: one line, and capture cannot be set up.
    SenderRun run = runSender(gnome->environment(), streamArgs(), [&] { gnome->cancelShareDialog(); });
    EXPECT_EQ(run.code, 2) << run.log;
    EXPECT_TRUE(hasLine(run.log, "the screen-sharing dialog was cancelled")) << run.log;

    // Shared: the monitor is listed under the portal's name for it.
    run = runSender(gnome->environment(), listArgs(), [&] { gnome->acceptShareDialog(); });
    EXPECT_EQ(run.code, 0) << run.log;
    EXPECT_TRUE(hasLine(run.log, "adapter 0 (" + adapter + "): output 0 = PORTAL-1  1920x1080")) << run.log;
    EXPECT_TRUE(hasLine(run.log, "capturing PORTAL-1 on adapter " + adapter + " (other)")) << run.log;
    EXPECT_TRUE(hasLine(run.log, "picture size 1920x1080")) << run.log;
    struct stat st {};
    ASSERT_EQ(stat(tokenFile(*gnome).c_str(), &st), 0) << "no restore token kept";
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_GT(st.st_size, 1);

    // The next start asks nobody: nothing answers a dialog now.
    run = runSender(gnome->environment(), listArgs());
    EXPECT_EQ(run.code, 0) << run.log;
    EXPECT_TRUE(hasLine(run.log, "capturing PORTAL-1 on adapter " + adapter + " (other)")) << run.log;

    // No bus to reach the portal on.
    std::vector<std::string> noBus = gnome->environment();
    for (std::string& var : noBus)
        if (var.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) == 0) var = "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus";
    run = runSender(noBus, streamArgs());
    EXPECT_EQ(run.code, 2) << run.log;
    std::vector<std::string> lines = e2e::linesOf(run.log);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("the desktop portal cannot be reached: no session bus", 0) == 0;
    })) << run.log;

    // No PipeWire behind the portal.
    gnome->stopPipeWire();
    run = runSender(gnome->environment(), streamArgs());
    EXPECT_EQ(run.code, 2) << run.log;
    EXPECT_TRUE(hasLine(run.log, "PipeWire cannot be reached")) << run.log;
}

// A kept token that is not one (bytes that are not UTF-8), or one the portal
// refuses (not of its form): dropped with one line, the dialog comes once
// and the token it hands out is kept.
TEST(PortalCapture, AKeptTokenThatIsNoneOrThatThePortalRefusesIsDroppedAndTheDialogAsksAgain) {
    auto gnome = GnomeHeadless::start();
    if (!gnome) GTEST_SKIP() << GnomeHeadless::missing();
    const std::string file = tokenFile(*gnome);
    struct Case {
        const char* what;
        std::string token;
        std::string line;  // how it begins
    };
    const Case cases[] = {
        {"not UTF-8", "\xff\xfe\x80garbage\xc3",
         "the kept screen-sharing permission in " + file + " is not a token; it is dropped and the dialog is shown"},
        {"not of the portal's form", "not-a-uuid", "the desktop portal refused the kept screen-sharing permission ("},
    };
    std::filesystem::create_directories(gnome->stateDirectory() + "/vym-sender");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << c.token << "\n";
        }
        ASSERT_EQ(chmod(file.c_str(), 0600), 0);
        SenderRun run = runSender(gnome->environment(), listArgs(), [&] { gnome->acceptShareDialog(); });
        EXPECT_EQ(run.code, 0) << run.log;
        EXPECT_TRUE(hasLine(run.log, "picture size 1920x1080")) << run.log;
        std::vector<std::string> lines = e2e::linesOf(run.log);
        EXPECT_EQ(
            std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(c.line, 0) == 0; }), 1)
            << run.log;
        EXPECT_EQ(run.log.find("CRITICAL"), std::string::npos) << run.log;
        std::ifstream in(file, std::ios::binary);
        std::string kept;
        std::getline(in, kept);
        EXPECT_NE(kept, c.token) << "the refused token is still kept";
        EXPECT_EQ(kept.size(), 36u) << "no new token kept: " << kept;
    }
    // The new token shares the monitor without the dialog.
    SenderRun run = runSender(gnome->environment(), listArgs());
    EXPECT_EQ(run.code, 0) << run.log;
    EXPECT_TRUE(hasLine(run.log, "picture size 1920x1080")) << run.log;
}

// Where the pointer image differs from the desktop around (x, y): the
// bounding box of those pixels, or an empty one.
struct Box {
    int left, top, right, bottom;
};
Box pointerBox(const e2e::Picture& picture, int x, int y) {
    Box box{x + 1000, y + 1000, x - 1000, y - 1000};
    const std::uint32_t desktop = picture.at(x - 40, y - 40);
    for (int py = y - 30; py < y + 50; ++py)
        for (int px = x - 30; px < x + 50; ++px) {
            if (e2e::colourDistance(picture.at(px, py), desktop) < 60) continue;
            box.left = std::min(box.left, px);
            box.top = std::min(box.top, py);
            box.right = std::max(box.right, px + 1);
            box.bottom = std::max(box.bottom, py + 1);
        }
    return box;
}

TEST(PortalEndToEnd, ThePointerIsDrawnAtItsHotSpotAndASessionClosedByANewSizeIsStartedAgain) {
    auto gnome = GnomeHeadless::start();
    if (!gnome) GTEST_SKIP() << GnomeHeadless::missing();
    ASSERT_TRUE(shareOnce(*gnome));

    {
        // The pointer comes as metadata and is drawn with its hot spot (the
        // arrow's tip) where the pointer stands.
        Pipeline p(gnome->environment(), "PORTAL-1");
        p.startSender();
        p.startReceiver({"--seconds", "3"});
        ASSERT_TRUE(p.waitForPictures(1, kStartMs)) << p.logs();
        ASSERT_TRUE(gnome->movePointer(700, 400));
        ASSERT_EQ(p.receiver().waitMs(20000), 0) << p.logs();
        EXPECT_EQ(p.summary("decode_errors"), 0) << p.logs();
        e2e::Picture picture;
        ASSERT_TRUE(picture.load(p.pngPath())) << p.logs();
        Box box = pointerBox(picture, 700, 400);
        EXPECT_GE(box.right - box.left, 6) << p.logs();
        EXPECT_GE(box.bottom - box.top, 10) << p.logs();
        EXPECT_NEAR(box.left, 700, 3);
        EXPECT_NEAR(box.top, 400, 3);
        EXPECT_EQ(p.sender().waitMs(10000), 0) << p.logs();
    }

    // A quarter turn gives the monitor a new size: GNOME closes the session,
    // the sender reports a lost capture, starts a session again with the
    // token (no dialog) and letterboxes the upright monitor.
    Pipeline p(gnome->environment(), "PORTAL-1");
    p.startSender();
    p.startReceiver({"--seconds", "6"});
    ASSERT_TRUE(p.waitForPictures(1, kStartMs)) << p.logs();
    ASSERT_TRUE(gnome->rotate(true));
    EXPECT_TRUE(p.waitForSenderLine(
        "screen size changed from 1920x1080 to 1080x1920: scaled into the 1920x1080 picture", 30000))
        << p.logs();
    ASSERT_EQ(p.receiver().waitMs(30000), 0) << p.logs();
    std::string log = p.senderLog();
    EXPECT_TRUE(
        hasLine(log, "capture lost (display change, lock screen or secure desktop); waiting to restart capture"))
        << log;
    EXPECT_TRUE(hasLine(log, "capture restored")) << log;
    e2e::Picture picture;
    ASSERT_TRUE(picture.load(p.pngPath())) << p.logs();
    // 1080 × 1920 into 1920 × 1080: a column 606 wide from x = 656.
    for (int y : {100, 540, 980}) {
        EXPECT_LE(e2e::colourDistance(picture.at(600, y), 0x000000), 10) << "left bar at y " << y;
        EXPECT_GE(e2e::colourDistance(picture.at(960, y), 0x000000), 20) << "desktop at y " << y;
        EXPECT_LE(e2e::colourDistance(picture.at(1320, y), 0x000000), 10) << "right bar at y " << y;
    }
    EXPECT_EQ(p.sender().waitMs(10000), 0) << p.logs();
}

// The portal's back end killed mid-stream, then the compositor: each is a
// lost capture within two seconds. The bus starts the back end again for
// the next session, which the kept token lets share without the dialog;
// with the compositor gone nothing comes back, and the tablet's departure
// still ends the sender.
TEST(PortalEndToEnd, ABackEndOrCompositorThatDiesIsALostCapture) {
    auto gnome = GnomeHeadless::start();
    if (!gnome) GTEST_SKIP() << GnomeHeadless::missing();
    ASSERT_TRUE(shareOnce(*gnome));
    const std::string lost = "capture lost (display change, lock screen or secure desktop); waiting to restart capture";
    Pipeline p(gnome->environment(), "PORTAL-1");
    auto times = [&](const std::string& line) {
        std::vector<std::string> lines = e2e::linesOf(p.senderLog());
        return std::count(lines.begin(), lines.end(), line);
    };
    auto waitForTimes = [&](const std::string& line, long n, int ms) {
        std::int64_t end = e2e::monotonicUs() + static_cast<std::int64_t>(ms) * 1000;
        while (times(line) < n && p.sender().running() && e2e::monotonicUs() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return times(line) >= n;
    };
    p.startSender();
    p.startReceiver({"--seconds", "300"});
    ASSERT_TRUE(p.waitForPictures(1, kStartMs)) << p.logs();

    ASSERT_TRUE(gnome->killPortalBackEnd());
    EXPECT_TRUE(waitForTimes(lost, 1, 2000)) << p.logs();
    ASSERT_TRUE(waitForTimes("capture restored", 1, 30000)) << p.logs();
    std::size_t before = p.pictureTimes().size();
    ASSERT_TRUE(gnome->movePointer(500, 300));
    EXPECT_TRUE(p.waitForPictures(before + 1, 20000)) << p.logs();

    gnome->killCompositor();
    EXPECT_TRUE(waitForTimes(lost, 2, 2000)) << p.logs();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    p.receiver().stop();
    EXPECT_EQ(p.sender().waitMs(20000), 0) << p.logs();
    std::vector<std::string> lines = e2e::linesOf(p.senderLog());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "tablet disconnected") << p.logs();
    EXPECT_EQ(times("capture restored"), 1) << p.logs();
}

// A restart after a closed session that needs the dialog again (the kept
// token is gone): the sender waits for the answer in short turns between
// which it looks after the tablet, and keeps the same dialog open meanwhile.
TEST(PortalEndToEnd, ARestartThatShowsTheDialogAgainKeepsItOpenAndStillNoticesTheTabletLeaving) {
    auto gnome = GnomeHeadless::start();
    if (!gnome) GTEST_SKIP() << GnomeHeadless::missing();
    ASSERT_TRUE(shareOnce(*gnome));
    const std::string lost = "capture lost (display change, lock screen or secure desktop); waiting to restart capture";
    auto count = [](const std::string& log, const std::string& line) {
        std::vector<std::string> lines = e2e::linesOf(log);
        return std::count(lines.begin(), lines.end(), line);
    };

    Pipeline p(gnome->environment(), "PORTAL-1");
    p.startSender();
    p.startReceiver({"--seconds", "300"});
    ASSERT_TRUE(p.waitForPictures(1, kStartMs)) << p.logs();

    // Answered a few seconds late, after many attempts: the capture comes
    // back on the turned monitor.
    ASSERT_EQ(std::remove(tokenFile(*gnome).c_str()), 0);
    ASSERT_TRUE(gnome->rotate(true));
    ASSERT_TRUE(p.waitForSenderLine(lost, 30000)) << p.logs();
    std::this_thread::sleep_for(std::chrono::seconds(4));
    ASSERT_TRUE(gnome->acceptShareDialog());
    ASSERT_TRUE(p.waitForSenderLine(
        "screen size changed from 1920x1080 to 1080x1920: scaled into the 1920x1080 picture", 30000))
        << p.logs();
    EXPECT_TRUE(hasLine(p.senderLog(), "capture restored")) << p.logs();

    // Not answered: the tablet leaves while the dialog waits, and the sender
    // ends at once instead of waiting for the person.
    ASSERT_EQ(std::remove(tokenFile(*gnome).c_str()), 0) << "the new session's token was not kept";
    ASSERT_TRUE(gnome->rotate(false));
    std::int64_t end = e2e::monotonicUs() + 30'000'000;
    while (count(p.senderLog(), lost) < 2 && p.sender().running() && e2e::monotonicUs() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(count(p.senderLog(), lost), 2) << p.logs();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    p.receiver().stop();
    EXPECT_EQ(p.sender().waitMs(20000), 0) << p.logs();
    std::string log = p.senderLog();
    EXPECT_TRUE(hasLine(log, "tablet disconnected")) << log;
    EXPECT_EQ(count(log, "capture restored"), 1) << log;
}

}  // namespace
