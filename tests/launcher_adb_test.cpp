// vym-launch with Debian's real adb and a device stand-in reached over TCP:
// the reverse forward is set when the device comes online, each stream the
// device opens is served by the next sender and its pictures decode, and the
// launcher ends without leaving a process or a forward behind.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <set>

#include "launcher_support.h"

namespace {

using launchtest::Rig;

std::string senderProgram() { return launchtest::binary("vym-sender"); }

bool gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// The launcher with the shipped sender, the adb server, Xvfb and one device
// stand-in, all up before the test begins (or the test is skipped, naming
// what is missing). Tests that start the launcher otherwise (another
// sender, other options, a device that refuses) are LauncherAdbOwnStart.
class LauncherAdb : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing = rig.start(senderProgram());
        if (!missing.empty()) GTEST_SKIP() << missing;
    }
    Rig rig;
};

TEST_F(LauncherAdb, EachStreamTheDeviceOpensIsServedByTheNextSender) {
    ASSERT_TRUE(rig.launcher->waitFor("device " + rig.device->serial() + " online", 20)) << rig.launcher->log();
    EXPECT_EQ(rig.device->reverses().at(rig.deviceSide()), rig.deviceSide());

    for (int connection = 1; connection <= 2; ++connection) {
        SCOPED_TRACE(connection);
        const std::uint32_t stream = rig.openWhenReady(connection);
        ASSERT_NE(stream, 0u) << rig.launcher->log();
        // Admitted as the real forwarder, whose process is the adb server.
        ASSERT_TRUE(rig.launcher->waitFor("a tablet is connected", 20, connection)) << rig.launcher->log();
        ASSERT_TRUE(rig.device->waitForBytes(stream, 20'000, 20)) << rig.launcher->log();
        EXPECT_GE(launchtest::decodablePictures(*rig.device, stream), 1);
        rig.device->close(stream);
        ASSERT_TRUE(rig.launcher->waitFor("the tablet left after", 20, connection)) << rig.launcher->log();
    }
    EXPECT_EQ(rig.launcher->count("refused a connection"), 0) << rig.launcher->log();
}

TEST_F(LauncherAdb, ADeviceThatStopsTakingBytesIsGivenUpAndTheNextOpenIsServed) {
    const std::uint32_t stalled = rig.openWhenReady(1);
    ASSERT_NE(stalled, 0u) << rig.launcher->log();
    ASSERT_TRUE(rig.device->waitForBytes(stalled, 1, 20)) << rig.launcher->log();
    rig.device->stopTaking(stalled);
    // The forwarder's and the sockets' buffers fill, then the sender's send
    // waits past its 5 s.
    ASSERT_TRUE(rig.launcher->waitFor("sender: tablet went away while sending", 90)) << rig.launcher->log();
    ASSERT_TRUE(rig.launcher->waitFor("the tablet left after", 10)) << rig.launcher->log();
    // The forwarder holds the stream while a write waits for the device, as
    // it would for a real app that stopped reading; the app closes it.
    rig.device->close(stalled);

    const std::uint32_t next = rig.openWhenReady(2);
    ASSERT_NE(next, 0u) << rig.launcher->log();
    ASSERT_TRUE(rig.device->waitForBytes(next, 20'000, 20)) << rig.launcher->log();
    EXPECT_GE(launchtest::decodablePictures(*rig.device, next), 1);
}

TEST_F(LauncherAdb, AKilledAdbServerIsStartedAgainAndTheReverseSetAgain) {
    const std::uint32_t first = rig.openWhenReady(1);
    ASSERT_NE(first, 0u) << rig.launcher->log();
    ASSERT_TRUE(rig.device->waitForBytes(first, 1, 20)) << rig.launcher->log();

    rig.adb->kill();
    // The device loses its transport and, as adbd does, its reverse
    // forwards; the streaming sender loses its tablet.
    ASSERT_TRUE(rig.device->waitForConnected(false, 10));
    EXPECT_TRUE(rig.device->reverses().empty());
    ASSERT_TRUE(rig.launcher->waitFor("adb track-devices ended", 20)) << rig.launcher->log();
    ASSERT_TRUE(rig.launcher->waitFor("the tablet left after", 20)) << rig.launcher->log();

    // The launcher's next tracker starts a server again; the device is
    // plugged in again there.
    bool reconnected = false;
    for (int i = 0; i < 20 && !reconnected; ++i) {
        reconnected = rig.adb->connect(rig.device->serial());
        if (!reconnected) ::usleep(250'000);
    }
    ASSERT_TRUE(reconnected) << rig.launcher->log();
    ASSERT_TRUE(rig.launcher->waitFor("device " + rig.device->serial() + " online", 20, 2)) << rig.launcher->log();
    const std::uint32_t next = rig.openWhenReady(2);
    ASSERT_NE(next, 0u) << rig.launcher->log();
    ASSERT_TRUE(rig.device->waitForBytes(next, 20'000, 20)) << rig.launcher->log();
    EXPECT_GE(launchtest::decodablePictures(*rig.device, next), 1);
}

TEST(LauncherAdbOwnStart, AnEncoderThatKeepsFailingMovesTheLauncherToTheNext) {
    Rig rig;
    const std::string missing = rig.start(launchtest::binary("tests/failing_encoder_sender/failing_encoder_sender"));
    if (!missing.empty()) GTEST_SKIP() << missing;
    // All encoders (the first one fails), then encoder 0 (fails), then
    // encoder 1, which streams.
    for (int connection = 1; connection <= 2; ++connection) {
        const std::uint32_t stream = rig.openWhenReady(connection);
        ASSERT_NE(stream, 0u) << rig.launcher->log();
        ASSERT_TRUE(rig.device->waitClosedByHost(stream, 30)) << rig.launcher->log();
    }
    ASSERT_TRUE(rig.launcher->waitFor("starting the sender with encoder 1", 20)) << rig.launcher->log();
    EXPECT_EQ(rig.launcher->count("sender: the video encoder keeps failing"), 2) << rig.launcher->log();
    EXPECT_EQ(rig.launcher->count("starting the sender with encoder 0"), 1) << rig.launcher->log();
    const std::uint32_t stream = rig.openWhenReady(3);
    ASSERT_NE(stream, 0u) << rig.launcher->log();
    ASSERT_TRUE(rig.device->waitForBytes(stream, 20'000, 20)) << rig.launcher->log();
    EXPECT_GE(launchtest::decodablePictures(*rig.device, stream), 1);
}

TEST_F(LauncherAdb, SigtermLeavesNoProcessAndNoReverseForward) {
    const std::uint32_t stream = rig.openWhenReady(1);
    ASSERT_NE(stream, 0u) << rig.launcher->log();
    ASSERT_TRUE(rig.device->waitForBytes(stream, 1, 20)) << rig.launcher->log();
    // The sender and the device tracker.
    const std::set<pid_t> children = launchtest::childrenOf(rig.launcher->pid());
    ASSERT_GE(children.size(), 2u);

    ::kill(rig.launcher->pid(), SIGTERM);
    EXPECT_EQ(rig.launcher->exitCode(15), 0) << rig.launcher->log();
    for (pid_t child : children) EXPECT_TRUE(gone(child)) << "process " << child << " left\n" << rig.launcher->log();
    EXPECT_TRUE(rig.device->connected());
    EXPECT_TRUE(rig.device->reverses().empty()) << rig.launcher->log();
    EXPECT_TRUE(rig.device->waitClosedByHost(stream, 10));
}

TEST(LauncherAdbOwnStart, ARefusedReverseIsTriedAgainWhenTheDeviceComesBack) {
    Rig rig;
    rig.refusedReverses = 1;
    const std::string missing = rig.start(senderProgram());
    if (!missing.empty()) GTEST_SKIP() << missing;
    ASSERT_TRUE(rig.launcher->waitFor("device " + rig.device->serial() + ": adb reverse", 20)) << rig.launcher->log();
    EXPECT_EQ(rig.launcher->count("failed: adb: error: cannot bind listener"), 1) << rig.launcher->log();
    EXPECT_TRUE(rig.device->reverses().empty());

    ASSERT_TRUE(rig.adb->disconnect(rig.device->serial()));
    ASSERT_TRUE(rig.launcher->waitFor("device " + rig.device->serial() + " went away", 20)) << rig.launcher->log();
    ASSERT_TRUE(rig.adb->connect(rig.device->serial()));
    ASSERT_TRUE(rig.launcher->waitFor("device " + rig.device->serial() + " online", 20)) << rig.launcher->log();
    const std::uint32_t stream = rig.openWhenReady(1);
    ASSERT_NE(stream, 0u) << rig.launcher->log();
    ASSERT_TRUE(rig.device->waitForBytes(stream, 20'000, 20)) << rig.launcher->log();
    EXPECT_GE(launchtest::decodablePictures(*rig.device, stream), 1);
}

TEST(LauncherAdbOwnStart, WhereTrackingFailsTheDevicesAreAskedForOnceASecond) {
    // An adb whose track-devices fails (as an adb without it would); every
    // other command is Debian's.
    linktest::TempDir dir;
    const std::string wrapper = dir.path() + "/adb-without-tracking";
    {
        std::ofstream script(wrapper);
        script << "#!/bin/sh\n[ \"$1\" = track-devices ] && exit 1\nexec /usr/bin/adb \"$@\"\n";
    }
    ::chmod(wrapper.c_str(), 0755);
    Rig rig;
    rig.adbProgram = wrapper;
    const std::string missing = rig.start(senderProgram());
    if (!missing.empty()) GTEST_SKIP() << missing;
    ASSERT_TRUE(rig.launcher->waitFor("asking adb devices once a second instead", 20)) << rig.launcher->log();
    ASSERT_TRUE(rig.launcher->waitFor("device " + rig.device->serial() + " online", 20)) << rig.launcher->log();
    const std::uint32_t stream = rig.openWhenReady(1);
    ASSERT_NE(stream, 0u) << rig.launcher->log();
    ASSERT_TRUE(rig.device->waitForBytes(stream, 20'000, 20)) << rig.launcher->log();
    EXPECT_GE(launchtest::decodablePictures(*rig.device, stream), 1);
}

TEST(LauncherAdbOwnStart, OnceServesOneConnectionAndEndsWithTheSendersCode) {
    Rig rig;
    const std::string missing = rig.start(senderProgram(), {"--once"});
    if (!missing.empty()) GTEST_SKIP() << missing;
    const std::uint32_t stream = rig.openWhenReady(1);
    ASSERT_NE(stream, 0u) << rig.launcher->log();
    ASSERT_TRUE(rig.device->waitForBytes(stream, 1, 20)) << rig.launcher->log();
    rig.device->close(stream);
    EXPECT_EQ(rig.launcher->exitCode(15), 0) << rig.launcher->log();
    EXPECT_EQ(rig.launcher->count("sender: ready: waiting"), 1) << rig.launcher->log();
    EXPECT_TRUE(rig.device->reverses().empty()) << rig.launcher->log();
}

// What a second launcher on a port says and leaves: its own exit code 2,
// and the first launcher's forward and stream untouched.
TEST_F(LauncherAdb, ASecondLauncherOnTheSamePortSaysWhoHoldsItAndLeavesTheFirstsForward) {
    ASSERT_TRUE(rig.launcher->waitFor("device " + rig.device->serial() + " online", 20)) << rig.launcher->log();
    ASSERT_TRUE(rig.launcher->waitFor("sender: ready: waiting for the tablet", 30)) << rig.launcher->log();

    launchtest::LoggedProcess second(
        {launchtest::launcherProgram(), "--port", std::to_string(rig.port), "--sender", senderProgram()});
    EXPECT_EQ(second.exitCode(20), 2) << second.log();
    EXPECT_EQ(second.count("port " + std::to_string(rig.port) + " is in use, by vym-launch " +
                           std::to_string(rig.launcher->pid())),
              1)
        << second.log();
    EXPECT_EQ(second.count("adb"), 0) << second.log();
    EXPECT_EQ(rig.device->reverses().count(rig.deviceSide()), 1u);

    const std::uint32_t stream = rig.openWhenReady(1);
    ASSERT_NE(stream, 0u) << rig.launcher->log();
    ASSERT_TRUE(rig.device->waitForBytes(stream, 20'000, 20)) << rig.launcher->log();
    EXPECT_GE(launchtest::decodablePictures(*rig.device, stream), 1);
}

TEST_F(LauncherAdb, APortAnotherProgramListensOnIsRefusedBeforeAnyForward) {
    ASSERT_TRUE(rig.launcher->waitFor("device " + rig.device->serial() + " online", 20)) << rig.launcher->log();
    // Any program, listening on the loopback port as a sender would.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    const int port = linktest::localPort(listener);

    launchtest::LoggedProcess other(
        {launchtest::launcherProgram(), "--port", std::to_string(port), "--sender", senderProgram()});
    EXPECT_EQ(other.exitCode(20), 2) << other.log();
    EXPECT_EQ(other.count("port " + std::to_string(port) + " is in use by another program"), 1) << other.log();
    EXPECT_EQ(rig.device->reverses().count("tcp:" + std::to_string(port)), 0u);
    ::close(listener);
}

TEST_F(LauncherAdb, AForwardThatDisappearsIsSetAgainAndTheTabletServed) {
    ASSERT_TRUE(rig.launcher->waitFor("device " + rig.device->serial() + " online", 20)) << rig.launcher->log();
    launchtest::LoggedProcess removal({"/usr/bin/adb", "-s", rig.device->serial(), "reverse", "--remove-all"});
    ASSERT_EQ(removal.exitCode(20), 0) << removal.log();
    EXPECT_TRUE(rig.device->reverses().empty());

    ASSERT_TRUE(rig.launcher->waitFor(
        "its reverse forward of port " + std::to_string(rig.port) + " was gone; setting it again", 20))
        << rig.launcher->log();
    ASSERT_TRUE(rig.device->waitForReverse(rig.deviceSide(), 10)) << rig.launcher->log();
    const std::uint32_t stream = rig.openWhenReady(1);
    ASSERT_NE(stream, 0u) << rig.launcher->log();
    ASSERT_TRUE(rig.device->waitForBytes(stream, 20'000, 20)) << rig.launcher->log();
    EXPECT_GE(launchtest::decodablePictures(*rig.device, stream), 1);
}

TEST(LauncherAdbOwnStart, WithoutADisplayOneLineWithTheFixAndExitTwoBeforeAnyForward) {
    if (!launchtest::adbInstalled()) GTEST_SKIP() << "Debian's adb is not installed";
    for (const char* display : {"", ":55"}) {
        SCOPED_TRACE(display);
        std::vector<std::string> args = {"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY"};
        if (*display != '\0') args.push_back(std::string("DISPLAY=") + display);
        args.insert(args.end(), {launchtest::launcherProgram(), "--sender", senderProgram()});
        launchtest::LoggedProcess launcher(args);
        EXPECT_EQ(launcher.exitCode(20), 2) << launcher.log();
        const std::string problem = *display == '\0' ? "no display: neither DISPLAY nor WAYLAND_DISPLAY is set"
                                                     : "cannot open the X display :55";
        EXPECT_EQ(launcher.count(problem + ": start vym-launch in the desktop session; for the user unit, run "
                                           "systemctl --user import-environment DISPLAY WAYLAND_DISPLAY XAUTHORITY, "
                                           "then systemctl --user restart vym-launch"),
                  1)
            << launcher.log();
        EXPECT_EQ(launcher.count(""), 1) << launcher.log();
    }
}

// What the person reads while nothing, then one tablet, then a second one
// is plugged in: each state once, and each tablet by its serial and model.
TEST(LauncherAdbOwnStart, EachTabletStateIsOneLineAndTheTabletIsNamed) {
    Rig rig;
    rig.connectDevice = false;
    const std::string missing = rig.start(senderProgram());
    if (!missing.empty()) GTEST_SKIP() << missing;
    ASSERT_TRUE(rig.launcher->waitFor("no tablet yet: plug one in with USB debugging on", 20)) << rig.launcher->log();
    ASSERT_TRUE(rig.adb->connect(rig.device->serial()));
    const std::string first = rig.device->serial() + " (StandIn)";
    ASSERT_TRUE(rig.launcher->waitFor("device " + rig.device->serial() + " online", 20)) << rig.launcher->log();

    const std::uint32_t stream = rig.openWhenReady(1);
    ASSERT_NE(stream, 0u) << rig.launcher->log();
    ASSERT_TRUE(rig.launcher->waitFor("a tablet is connected: " + first, 20)) << rig.launcher->log();
    // The first statistics of the connection come as a short status line,
    // and the sender's own line is not passed on.
    ASSERT_TRUE(rig.launcher->waitFor(first + ": ", 20)) << rig.launcher->log();
    EXPECT_EQ(rig.launcher->count("sender: sent "), 0) << rig.launcher->log();
    EXPECT_EQ(rig.launcher->count("no tablet yet"), 1) << rig.launcher->log();
    rig.device->close(stream);
    ASSERT_TRUE(rig.launcher->waitFor("the tablet left after", 20)) << rig.launcher->log();
    EXPECT_TRUE(rig.launcher->waitFor("last statistics: sent ", 10)) << rig.launcher->log();
}

// Two tablets at once: each has its forward to a port of its own on the PC
// and its own sender; both stream, and one leaving leaves the other
// streaming.
TEST_F(LauncherAdb, TwoTabletsEachHaveTheirOwnSenderAndOneLeavingLeavesTheOther) {
    ASSERT_TRUE(rig.launcher->waitFor("device " + rig.device->serial() + " online", 20)) << rig.launcher->log();
    AdbDeviceStandIn second;
    ASSERT_TRUE(second.start());
    ASSERT_TRUE(rig.adb->connect(second.serial()));
    const std::string secondPort = "tcp:" + std::to_string(rig.port + 1);
    ASSERT_TRUE(rig.launcher->waitFor("device " + second.serial() + " online: its port " + std::to_string(rig.port) +
                                          " now reaches its own sender on the PC's port " +
                                          std::to_string(rig.port + 1),
                                      20))
        << rig.launcher->log();
    EXPECT_EQ(second.reverses().at(rig.deviceSide()), secondPort);
    ASSERT_TRUE(
        rig.launcher->waitFor("sender for " + second.serial() +
                                  ": ready: waiting for the tablet on 127.0.0.1:" + std::to_string(rig.port + 1),
                              30))
        << rig.launcher->log();

    const std::uint32_t one = rig.openWhenReady(1);
    ASSERT_NE(one, 0u) << rig.launcher->log();
    const std::uint32_t two = second.openReversed(rig.deviceSide());
    ASSERT_NE(two, 0u);
    ASSERT_TRUE(second.waitOpened(two, 10)) << rig.launcher->log();
    ASSERT_TRUE(rig.launcher->waitFor("a tablet is connected: " + rig.device->serial() + " (StandIn)", 20))
        << rig.launcher->log();
    ASSERT_TRUE(rig.launcher->waitFor("a tablet is connected: " + second.serial() + " (StandIn)", 20))
        << rig.launcher->log();
    ASSERT_TRUE(rig.device->waitForBytes(one, 20'000, 20)) << rig.launcher->log();
    ASSERT_TRUE(second.waitForBytes(two, 20'000, 20)) << rig.launcher->log();
    EXPECT_GE(launchtest::decodablePictures(*rig.device, one), 1);
    EXPECT_GE(launchtest::decodablePictures(second, two), 1);

    // The first tablet is unplugged: the second streams on.
    ASSERT_TRUE(rig.adb->disconnect(rig.device->serial()));
    ASSERT_TRUE(rig.launcher->waitFor("device " + rig.device->serial() + " went away", 20)) << rig.launcher->log();
    std::vector<AdbDeviceStandIn::Chunk> before, after;
    second.take(two, before);
    ::sleep(2);
    second.take(two, after);
    EXPECT_FALSE(after.empty()) << rig.launcher->log();
    EXPECT_EQ(rig.launcher->count("sender for " + second.serial() + ": tablet disconnected"), 0) << rig.launcher->log();
}

// A further tablet whose sender cannot set up (its port on the PC taken)
// is left unserved after the usual ten tries; the first tablet is served
// all the while and after.
TEST_F(LauncherAdb, AFurtherTabletThatCannotBeServedLeavesTheFirstServed) {
    ASSERT_TRUE(rig.launcher->waitFor("device " + rig.device->serial() + " online", 20)) << rig.launcher->log();
    const int squatter = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(rig.port + 1));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(squatter, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(squatter, 1), 0);
    AdbDeviceStandIn second;
    ASSERT_TRUE(second.start());
    ASSERT_TRUE(rig.adb->connect(second.serial()));
    ASSERT_TRUE(rig.launcher->waitFor("tablet " + second.serial() +
                                          " is not served: its sender ended with code 2: "
                                          "cannot listen on port " +
                                          std::to_string(rig.port + 1),
                                      40))
        << rig.launcher->log();
    const std::uint32_t stream = rig.openWhenReady(1);
    ASSERT_NE(stream, 0u) << rig.launcher->log();
    ASSERT_TRUE(rig.device->waitForBytes(stream, 20'000, 20)) << rig.launcher->log();
    EXPECT_GE(launchtest::decodablePictures(*rig.device, stream), 1);
    EXPECT_EQ(rig.launcher->count("vym-launch ended"), 0) << rig.launcher->log();
    ::close(squatter);
}

TEST(LauncherAdbOwnStart, VerbosePassesOnTheSendersStatistics) {
    Rig rig;
    const std::string missing = rig.start(senderProgram(), {"--verbose"});
    if (!missing.empty()) GTEST_SKIP() << missing;
    const std::uint32_t stream = rig.openWhenReady(1);
    ASSERT_NE(stream, 0u) << rig.launcher->log();
    ASSERT_TRUE(rig.launcher->waitFor("sender: sent ", 20)) << rig.launcher->log();
    EXPECT_EQ(rig.launcher->count(rig.device->serial() + " (StandIn): "), 0) << rig.launcher->log();
}

TEST(LauncherAdbOwnStart, ListNamesTheMonitorsAndWhetherTheTabletsOwnCanBeMade) {
    auto x = XServer::xvfb(640, 480);
    if (!x) GTEST_SKIP() << XServer::missing();
    launchtest::LoggedProcess list({"/usr/bin/env", "-u", "WAYLAND_DISPLAY", "DISPLAY=" + x->display(),
                                    launchtest::launcherProgram(), "--sender", senderProgram(), "--list"});
    EXPECT_EQ(list.exitCode(30), 0) << list.log();
    EXPECT_EQ(list.log(), "monitors of X display " + x->display() +
                              ":\n"
                              "  screen  640x480\n"
                              "the tablet's own monitor (-- --virtual WxH) can be made only within the screen's "
                              "640x480, to the right of its monitors (this X server's screen cannot grow)\n");
}

TEST(LauncherAdbOwnStart, AMistypedSenderOptionIsReportedBeforeAnyMonitorIsLookedUp) {
    if (!launchtest::adbInstalled()) GTEST_SKIP() << "Debian's adb is not installed";
    auto x = XServer::xvfb(640, 480);
    if (!x) GTEST_SKIP() << XServer::missing();
    for (const std::vector<std::string>& typo :
         std::vector<std::vector<std::string>>{{"--devcie", "HDMI-1"}, {"--virtual", "2561x1600"}}) {
        SCOPED_TRACE(typo[0]);
        std::vector<std::string> args = {"/usr/bin/env",
                                         "-u",
                                         "WAYLAND_DISPLAY",
                                         "DISPLAY=" + x->display(),
                                         launchtest::launcherProgram(),
                                         "--port",
                                         std::to_string(linktest::freePort()),
                                         "--sender",
                                         senderProgram(),
                                         "--"};
        args.insert(args.end(), typo.begin(), typo.end());
        launchtest::LoggedProcess launcher(args);
        EXPECT_EQ(launcher.exitCode(30), 1) << launcher.log();
        const std::string refused = typo[0] == "--devcie" ? "unknown option --devcie"
                                                          : "bad virtual monitor size 2561x1600: give WIDTHxHEIGHT "
                                                            "with even sides from 320 to 8192";
        EXPECT_EQ(launcher.count("vym-sender refuses the options after --: " + refused), 1) << launcher.log();
        EXPECT_EQ(launcher.count("monitor"), typo[0] == "--devcie" ? 0 : 1) << launcher.log();
        EXPECT_EQ(launcher.count("vym-launch: port"), 0) << launcher.log();
    }
}

TEST(LauncherAdbOwnStart, WithoutAdbOnThePathOneLineAndExitTwo) {
    launchtest::LoggedProcess launcher({"/usr/bin/env", "PATH=/nonexistent", launchtest::launcherProgram()});
    EXPECT_EQ(launcher.exitCode(10), 2);
    EXPECT_EQ(launcher.log(), "adb not found; install Debian's adb package\n");
}

}  // namespace
