// The tablet's monitor with the launcher (`vym-launch -- --virtual WxH`) on
// Xorg with openbox, through Debian's adb and the device stand-in: made once
// and kept across connections, so a window the person maximised on it is
// still there, on it, when the tablet comes back; removed when the launcher
// ends, and taken over by the next launcher after one that was killed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <thread>

#include "e2e_pipeline.h"
#include "h264_decoder.h"
#include "stream_splitter.h"
#include "launcher_support.h"
#include "managed_window.h"
#include "platform/linux/base/json.h"
#include "sway_layout.h"
#include "wayland_compositor.h"

namespace {

using launchtest::Rig;

std::string senderProgram() { return launchtest::binary("vym-sender"); }

// Error output is merged in, so a failing xrandr shows up in the text. Tests compare the whole
// text before and after an event, which catches a moved or resized monitor as well as a missing
// one.
std::string monitors(const std::string& display) {
    FILE* p = popen(("DISPLAY=" + display + " xrandr --listmonitors 2>&1").c_str(), "r");
    if (p == nullptr) return "";
    std::string text;
    char line[512];
    while (std::fgets(line, sizeof(line), p) != nullptr) text += line;
    pclose(p);
    return text;
}

// One connection: the stream is served and decodes, then the tablet leaves.
void serveOnce(Rig& rig, int n, std::size_t bytes = 20'000) {
    // `n` is the number of this connection since the launcher started. It serves for the ready,
    // connected and left lines alike, so calls must pass 1, 2, 3 without a gap.
    const std::uint32_t stream = rig.openWhenReady(n);
    ASSERT_NE(stream, 0u) << rig.launcher->log();
    ASSERT_TRUE(rig.launcher->waitFor("a tablet is connected", 20, n)) << rig.launcher->log();
    ASSERT_TRUE(rig.device->waitForBytes(stream, bytes, 20)) << rig.launcher->log();
    EXPECT_GE(launchtest::decodablePictures(*rig.device, stream), 1);
    rig.device->close(stream);
    // Waiting for this line means the sender has noticed the departure before the caller checks
    // the monitors.
    ASSERT_TRUE(rig.launcher->waitFor("the tablet left after", 20, n)) << rig.launcher->log();
}

std::string skipReason(Rig& rig, const std::vector<std::string>& extra) {
    if (!managed::openboxInstalled()) return "openbox is not installed (scripts/install-deps.sh)";
    // Must be set before start(), which picks the X server by it.
    rig.xorg = true;
    return rig.start(senderProgram(), extra);
}

TEST(LauncherVirtualMonitor, AWindowMaximisedOnItIsStillThereWhenTheTabletComesBack) {
    Rig rig;
    const std::string missing = skipReason(rig, {"--", "--virtual", "1280x800"});
    if (!missing.empty()) GTEST_SKIP() << missing;
    // No stream has been opened yet: the monitor is made when the launcher starts, not when a
    // tablet connects.
    ASSERT_TRUE(rig.launcher->waitFor("made the tablet's monitor VIRTUAL-TABLET 1280x800 right of the desktop", 30))
        << rig.launcher->log();
    const std::string before = monitors(rig.x->display());
    // xrandr writes a size as pixels/millimetres, so "1280/" matches the width in pixels.
    ASSERT_NE(before.find("VIRTUAL-TABLET 1280/"), std::string::npos) << before;

    // mkdtemp() writes the chosen name over the X's, so this has to be a writable array and not a
    // string literal.
    char pattern[] = "/tmp/vym-openbox-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    e2e::Child openbox({"/usr/bin/openbox", "--sm-disable"}, rig.x->display(), dir + "/out", dir + "/err");
    XClient client(rig.x->display());
    ASSERT_TRUE(client.connected());
    // The window manager must be in charge before the window is shown, since it is the one that
    // carries out the maximising.
    ASSERT_TRUE(managed::waitForManager(client)) << e2e::readFile(dir + "/err");
    // The desktop is 1920 wide, so x = 2020 lies 100 pixels inside the tablet's monitor, which
    // spans 1920 to 3199. The window is therefore maximised there and not on the desktop.
    const xcb_window_t window = managed::showMaximised(client, 1920 + 100, 100, 0x00FF00);
    std::string where;
    ASSERT_TRUE(managed::fills(client, window, 1920, 1280, 800, where)) << where;

    for (int connection = 1; connection <= 2; ++connection) {
        SCOPED_TRACE(connection);
        serveOnce(rig, connection);
        // Between two senders, and after the second: the monitor and the
        // window on it are where they were.
        EXPECT_EQ(monitors(rig.x->display()), before);
        EXPECT_TRUE(managed::fills(client, window, 1920, 1280, 800, where)) << where;
    }
    // Still one after two connections: the second used the monitor that was already there. An
    // equal monitor list alone would not show that, as a removed and remade monitor could look the
    // same.
    EXPECT_EQ(rig.launcher->count("made the tablet's monitor"), 1) << rig.launcher->log();

    ::kill(rig.launcher->pid(), SIGTERM);
    // exitCode() also reads the output that is left, so it has to come before the count of the
    // "removed" line.
    EXPECT_EQ(rig.launcher->exitCode(15), 0) << rig.launcher->log();
    EXPECT_EQ(rig.launcher->count("removed the tablet's monitor"), 1) << rig.launcher->log();
    EXPECT_EQ(monitors(rig.x->display()).find("VIRTUAL-TABLET"), std::string::npos);
    openbox.stop();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

TEST(LauncherVirtualMonitor, TheMonitorOfAKilledLauncherIsTakenOverByTheNext) {
    Rig rig;
    const std::string missing = skipReason(rig, {"--", "--virtual", "1280x800"});
    if (!missing.empty()) GTEST_SKIP() << missing;
    ASSERT_TRUE(rig.launcher->waitFor("made the tablet's monitor VIRTUAL-TABLET", 30)) << rig.launcher->log();
    const std::string made = monitors(rig.x->display());
    // Wait until the sender is up, so that the kill hits a launcher with a running sender.
    ASSERT_TRUE(rig.launcher->waitFor("sender: ready: waiting", 30)) << rig.launcher->log();
    ::kill(rig.launcher->pid(), SIGKILL);
    // Reaps the killed launcher. Its result is not checked, because a death by signal gives -1.
    // SIGKILL leaves the launcher no chance to tidy up, so the monitor is expected to remain.
    rig.launcher->exitCode(10);
    // Its sender ends with it (it is told to when the launcher dies).
    EXPECT_EQ(monitors(rig.x->display()), made);

    // Started directly, since Rig::start would bring up another X server, without the monitor left
    // behind. It takes the same port, X server and sender options as the first.
    launchtest::LoggedProcess next({launchtest::launcherProgram(), "--port", std::to_string(rig.port), "--sender",
                                    senderProgram(), "--", "--virtual", "1280x800"});
    ASSERT_TRUE(next.waitFor("took over the tablet's monitor left by an earlier run (VIRTUAL-TABLET)", 30))
        << next.log();
    // Equal text shows that the old monitor was adopted as it stood, with no second one beside it.
    EXPECT_EQ(monitors(rig.x->display()), made);
    ASSERT_TRUE(next.waitFor("sender: capturing VIRTUAL-TABLET on adapter", 30)) << next.log();
    ::kill(next.pid(), SIGTERM);
    EXPECT_EQ(next.exitCode(15), 0) << next.log();
    EXPECT_EQ(next.count("removed the tablet's monitor"), 1) << next.log();
    // The launcher that took the monitor over also removes it, although it did not make it.
    EXPECT_EQ(monitors(rig.x->display()).find("VIRTUAL-TABLET"), std::string::npos);
}

// The red-difference value at the centre of the last picture of what the
// stream brought so far (BT.709 studio range: about 240 for red, 26 for
// green), or -1 while no picture decodes.
int centreRedness(AdbDeviceStandIn& device, std::uint32_t stream, std::vector<AdbDeviceStandIn::Chunk>& kept) {
    // The caller holds `kept` between calls. Each call runs through it from the start with a new
    // splitter and decoder, as later pictures can depend on earlier ones.
    device.take(stream, kept);
    receiver::TrailerSplitter splitter;
    for (const auto& c : kept) splitter.feed(c.bytes.data(), c.bytes.size(), c.arrivalUs);
    H264Decoder decoder;
    receiver::Picture picture;
    while (splitter.next(picture))
        if (!decoder.decode(std::vector<std::uint8_t>(picture.bytes.begin(), picture.bytes.end()))) return -1;
    decoder.finish();
    // -1 lies outside the 0 to 255 of a sample, so it cannot be mistaken for a colour.
    if (decoder.pictures().empty()) return -1;
    const DecodedPicture& last = decoder.pictures().back();
    // The chroma plane has half the width and half the height, so its centre is at row height/4,
    // column width/4. For 960x600 that is 150 * 480 + 240 = 72240.
    return last.chromaV[static_cast<std::size_t>(last.height / 4) * (last.width / 2) + last.width / 4];
}

// Two tablets: each has a monitor of its own side by side, both kept while
// the launcher runs.
TEST(LauncherVirtualMonitor, TwoTabletsEachGetAMonitorOfTheirOwnSideBySide) {
    Rig rig;
    // The painter would cover x 1920 to 2559 and y 0 to 479, which includes the first monitor's
    // centre at (2400, 300), and so spoil the colour measured there.
    rig.paint = false;
    const std::string missing = skipReason(rig, {"--", "--virtual", "960x600"});
    if (!missing.empty()) GTEST_SKIP() << missing;
    ASSERT_TRUE(rig.launcher->waitFor("made the tablet's monitor VIRTUAL-TABLET 960x600 right of the desktop", 30))
        << rig.launcher->log();
    // Connected only after the first monitor exists, which settles which tablet gets
    // VIRTUAL-TABLET and which VIRTUAL-TABLET-2.
    AdbDeviceStandIn second;
    ASSERT_TRUE(second.start());
    ASSERT_TRUE(rig.adb->connect(second.serial()));
    ASSERT_TRUE(rig.launcher->waitFor("made the tablet's monitor VIRTUAL-TABLET-2 960x600 right of the desktop", 30))
        << rig.launcher->log();
    ASSERT_TRUE(rig.launcher->waitFor("sender for " + second.serial() + ": capturing VIRTUAL-TABLET-2 on adapter", 30))
        << rig.launcher->log();
    ASSERT_TRUE(rig.launcher->waitFor("sender for " + second.serial() + ": ready: waiting", 30)) << rig.launcher->log();
    const std::string both = monitors(rig.x->display());
    // The space after the name keeps this search from matching VIRTUAL-TABLET-2.
    EXPECT_NE(both.find("VIRTUAL-TABLET 960/"), std::string::npos) << both;
    EXPECT_NE(both.find("VIRTUAL-TABLET-2 960/"), std::string::npos) << both;

    // Green on the first tablet's monitor, red on the second's.
    XClient client(rig.x->display());
    ASSERT_TRUE(client.connected());
    client.fill(1920, 0, 960, 600, 0x00FF00);
    // The first monitor starts at 1920 and is 960 wide, so the second starts at 2880.
    client.fill(2880, 0, 960, 600, 0xFF0000);
    const std::uint32_t one = rig.openWhenReady(1);
    ASSERT_NE(one, 0u) << rig.launcher->log();
    // The device side has the same name for both tablets, though the second one's sender listens
    // on the next host port.
    const std::uint32_t two = second.openReversed(rig.deviceSide());
    ASSERT_NE(two, 0u);
    ASSERT_TRUE(second.waitOpened(two, 10));
    std::vector<AdbDeviceStandIn::Chunk> keptOne, keptTwo;
    int redOne = -1, redTwo = -1;
    // Goes on until both streams have given a picture, with a pause of 100 ms before each of at
    // most 100 tries.
    for (int i = 0; i < 100 && (redOne < 0 || redTwo < 0); ++i) {
        ::usleep(100'000);
        redOne = centreRedness(*rig.device, one, keptOne);
        redTwo = centreRedness(second, two, keptTwo);
    }
    // Needed beside the upper bound: -1, meaning no picture, would pass "below 80" as well. The
    // limits 80 and 200 leave room around the 26 of green and the 240 of red.
    EXPECT_GE(redOne, 0) << rig.launcher->log();
    EXPECT_LT(redOne, 80) << rig.launcher->log();
    EXPECT_GT(redTwo, 200) << rig.launcher->log();

    // The second tablet leaves: both monitors stay (for when it comes back),
    // and the first tablet's streams on.
    ASSERT_TRUE(rig.adb->disconnect(second.serial()));
    ASSERT_TRUE(rig.launcher->waitFor("device " + second.serial() + " went away", 20)) << rig.launcher->log();
    EXPECT_EQ(monitors(rig.x->display()), both);
    // A change of colour proves that the first stream still delivers. The green pictures received
    // earlier remain in keptOne, so a stalled stream would keep giving a low value until the tries
    // run out.
    client.fill(1920, 0, 960, 600, 0xFF0000);
    int redLater = -1;
    for (int i = 0; i < 100 && redLater <= 200; ++i) {
        ::usleep(100'000);
        redLater = centreRedness(*rig.device, one, keptOne);
    }
    EXPECT_GT(redLater, 200) << rig.launcher->log();

    // It comes back to its own monitor; the launcher's end takes both away.
    ASSERT_TRUE(rig.adb->connect(second.serial()));
    // The line already came once when the tablet first connected, so the second one marks its
    // return.
    ASSERT_TRUE(
        rig.launcher->waitFor("sender for " + second.serial() + ": capturing VIRTUAL-TABLET-2 on adapter", 30, 2))
        << rig.launcher->log();
    // Two in all, one for each tablet: the return made no third.
    EXPECT_EQ(rig.launcher->count("made the tablet's monitor"), 2) << rig.launcher->log();
    ::kill(rig.launcher->pid(), SIGTERM);
    EXPECT_EQ(rig.launcher->exitCode(15), 0) << rig.launcher->log();
    // Both names begin with this text, so one search covers the two monitors.
    EXPECT_EQ(monitors(rig.x->display()).find("VIRTUAL-TABLET"), std::string::npos);
}

using swaytest::windowOutput;

TEST(LauncherVirtualMonitor, OnSwayTheOutputAndAWindowOnItStayAcrossConnections) {
    auto sway = Sway::start(640, 480);
    if (!sway) GTEST_SKIP() << Sway::missing();
    // Declared before the Rig, so the directory is removed only after the launcher that uses it
    // has ended.
    linktest::TempDir state;
    ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    // putenv() keeps the pointer it is given instead of copying the text, so each string is
    // duplicated and must not be freed. This has to happen before rig.start(), as the launcher
    // inherits the environment.
    for (const std::string& variable : sway->environment()) ::putenv(::strdup(variable.c_str()));
    Rig rig;
    const std::string missing = rig.start(senderProgram(), {"--", "--virtual", "640x400"});
    if (!missing.empty()) GTEST_SKIP() << missing;
    ASSERT_TRUE(rig.launcher->waitFor("made the tablet's monitor VIRTUAL-TABLET 640x400 right of the desktop", 30))
        << rig.launcher->log();
    // The tablet's output stands directly right of the 640 wide first one. Sway lists it as
    // HEADLESS-2, while the launcher's log calls it VIRTUAL-TABLET.
    const std::map<std::string, std::string> inUse = {{"HEADLESS-1", "640x480+0+0"}, {"HEADLESS-2", "640x400+640+0"}};
    EXPECT_EQ(swaytest::outputs(*sway), inUse);

    // Sway opens a new window on the focused output, so the focus has to move before the window is
    // started.
    ASSERT_TRUE(sway->command("focus output HEADLESS-2"));
    char pattern[] = "/tmp/vym-window-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    e2e::Child window({std::string(VYM_BINARY_DIR) + "/tests/wl_window/wl_window", "640", "400", "FF0000"}, "",
                      dir + "/out", dir + "/err", sway->environment());
    bool shown = false;
    for (int i = 0; i < 200 && !shown; ++i) {
        shown = e2e::readFile(dir + "/out").find("shown 640x400\n") != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(shown) << e2e::readFile(dir + "/err");
    ASSERT_EQ(windowOutput(*sway), "HEADLESS-2");

    for (int connection = 1; connection <= 2; ++connection) {
        SCOPED_TRACE(connection);
        // One byte is enough to go on here, instead of the default 20'000: the Rig's painter draws
        // on its X server, not on sway.
        serveOnce(rig, connection, 1);
        EXPECT_EQ(swaytest::outputs(*sway), inUse);
        EXPECT_EQ(windowOutput(*sway), "HEADLESS-2");
    }
    ::kill(rig.launcher->pid(), SIGTERM);
    EXPECT_EQ(rig.launcher->exitCode(15), 0) << rig.launcher->log();
    EXPECT_EQ(rig.launcher->count("removed the tablet's monitor"), 1) << rig.launcher->log();
    // On sway the output stays listed after the removal, shrunk to 1x1 and moved far away, and its
    // window goes to the output that is left.
    EXPECT_EQ(swaytest::outputs(*sway).at("HEADLESS-2"), "1x1+30000+30000");
    EXPECT_EQ(windowOutput(*sway), "HEADLESS-1");
    window.stop();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

}  // namespace
