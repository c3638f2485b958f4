// The tablet's own monitor on real X servers: Xorg with the dummy driver,
// whose screen can grow, and Xvfb, whose screen cannot.
#include <gtest/gtest.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>

#include "e2e_pipeline.h"
#include "managed_window.h"
#include "x_server_fixture.h"

namespace {

using e2e::Pipeline;

constexpr int kStartMs = 60000;  // sanitizer builds start slowly
const std::string kReady = "ready: waiting for the tablet on 127.0.0.1:";

// What xrandr says of the screen and its monitors.
std::string xrandrText(const std::string& display, const std::string& args) {
    std::string command = "DISPLAY=" + display + " xrandr " + args + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return "";
    std::string text;
    char line[512];
    while (std::fgets(line, sizeof(line), p) != nullptr) text += line;
    pclose(p);
    return text;
}

// The screen's current size and the monitor list: what must be as before
// once the sender is gone.
std::string screenState(const std::string& display) {
    std::string sizes = xrandrText(display, "--current");
    std::string first = sizes.substr(0, sizes.find('\n'));
    return first + "\n" + xrandrText(display, "--listmonitors");
}

class VirtualMonitorXorg : public OnXorgDummy {
protected:
    void SetUp() override {
        OnXorgDummy::SetUp();
        if (!server) return;
        before = screenState(server->display());
        ASSERT_NE(before.find("current 1920 x 1080"), std::string::npos) << before;
    }

    // A sender with the tablet's monitor, waiting for the tablet.
    void startSender(Pipeline& p) {
        p.startSender({"--virtual", "1280x800"});
        ASSERT_TRUE(p.waitForSenderLine(kReady, kStartMs, true)) << p.logs();
        std::string now = screenState(server->display());
        EXPECT_NE(now.find("current 3200 x 1080"), std::string::npos) << now;
        EXPECT_NE(now.find("VIRTUAL-TABLET 1280/"), std::string::npos) << now;
        EXPECT_NE(now.find("x800/"), std::string::npos) << now;
        EXPECT_NE(now.find("+1920+0"), std::string::npos) << now;
    }

    std::string before;
};

TEST_F(VirtualMonitorXorg, WindowOnItComesBackInPlaceAndTheScreenIsAsBeforeAfterTheTabletLeft) {
    Pipeline p(server->display());
    startSender(p);
    std::vector<std::string> lines = e2e::linesOf(p.senderLog());
    EXPECT_EQ(lines[0], "--device DUMMY0 is ignored: the virtual monitor is captured") << p.logs();
    EXPECT_TRUE(p.waitForSenderLine("capturing VIRTUAL-TABLET on adapter X display " + server->display(), 0, true))
        << p.logs();
    EXPECT_TRUE(p.waitForSenderLine("picture size 1280x800", 0)) << p.logs();

    // Black all over, one green window on the tablet's monitor, and the
    // pointer on the first monitor.
    XClient client(server->display());
    ASSERT_TRUE(client.connected());
    client.movePointer(10, 10);
    client.fill(0, 0, 3200, 1080, 0x000000);
    client.showWindow(1920 + 300, 200, 400, 240, 0x00FF00);

    p.startReceiver({"--seconds", "2"});
    ASSERT_EQ(p.receiver().waitMs(30000), 0) << p.logs();
    e2e::Picture picture;
    ASSERT_TRUE(picture.load(p.pngPath())) << p.logs();
    ASSERT_EQ(picture.width, 1280);
    ASSERT_EQ(picture.height, 800);
    for (auto [x, y] : {std::pair{500, 320}, {306, 206}, {693, 206}, {306, 433}, {693, 433}})
        EXPECT_LE(e2e::colourDistance(picture.at(x, y), 0x00FF00), 10) << x << "," << y;
    for (auto [x, y] : {std::pair{290, 320}, {710, 320}, {500, 190}, {500, 450}, {5, 5}, {1270, 790}})
        EXPECT_LE(e2e::colourDistance(picture.at(x, y), 0x000000), 8) << x << "," << y;

    EXPECT_EQ(p.sender().waitMs(10000), 0) << p.logs();
    EXPECT_EQ(screenState(server->display()), before);
}

TEST_F(VirtualMonitorXorg, SigtermWhileStreamingEndsCleanlyAndRemovesTheMonitor) {
    Pipeline p(server->display());
    startSender(p);
    p.startReceiver({"--seconds", "30"});
    ASSERT_TRUE(p.waitForSenderLine("tablet connected", 30000)) << p.logs();
    p.sender().signal(SIGTERM);
    EXPECT_EQ(p.sender().waitMs(10000), 0) << p.logs();
    std::vector<std::string> lines = e2e::linesOf(p.senderLog());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "stopped on request: tablet disconnected") << p.logs();
    EXPECT_EQ(screenState(server->display()), before);
    // The tablet sees the stream end rather than hang.
    EXPECT_EQ(p.receiver().waitMs(10000), 0) << p.logs();
}

TEST_F(VirtualMonitorXorg, MonitorOfAKilledSenderIsTakenOverByTheNextAndRemovedAtItsEnd) {
    {
        Pipeline first(server->display());
        startSender(first);
        first.sender().signal(SIGINT);
        EXPECT_EQ(first.sender().waitMs(10000), 0) << first.logs();
        EXPECT_TRUE(first.waitForSenderLine("stopped before a tablet came", 0)) << first.logs();
        EXPECT_EQ(screenState(server->display()), before);
    }
    Pipeline killed(server->display());
    startSender(killed);
    killed.sender().signal(SIGKILL);
    EXPECT_EQ(killed.sender().waitMs(10000), -2);
    std::string left = screenState(server->display());
    EXPECT_NE(left.find("VIRTUAL-TABLET"), std::string::npos) << left;

    // The next start finds it by its name: one monitor of that name, the
    // screen grown once, and everything as before at the end.
    Pipeline next(server->display());
    startSender(next);
    std::string now = screenState(server->display());
    EXPECT_EQ(std::count(now.begin(), now.end(), '\n'), std::count(left.begin(), left.end(), '\n')) << now;
    next.startReceiver({"--seconds", "1"});
    ASSERT_EQ(next.receiver().waitMs(30000), 0) << next.logs();
    EXPECT_EQ(next.sender().waitMs(10000), 0) << next.logs();
    EXPECT_EQ(screenState(server->display()), before);
}

// The centre colour of the picture the receiver kept last.
std::uint32_t centreColour(Pipeline& p) {
    e2e::Picture picture;
    if (!picture.load(p.pngPath())) return 0xFFFFFFFF;
    return picture.at(picture.width / 2, picture.height / 2);
}

// Two senders on one desktop: each has a monitor of its own, side by side,
// and streams it; whichever ends first takes only its own away, and the
// other goes on streaming its monitor.
TEST_F(VirtualMonitorXorg, TwoSendersEachStreamTheirOwnMonitorAndEitherEndingLeavesTheOther) {
    for (const bool firstEndsFirst : {true, false}) {
        SCOPED_TRACE(firstEndsFirst ? "the first ends first" : "the second ends first");
        Pipeline first(server->display()), second(server->display());
        first.startSender({"--virtual", "960x600"});
        ASSERT_TRUE(first.waitForSenderLine(kReady, kStartMs, true)) << first.logs();
        second.startSender({"--virtual", "960x600"});
        ASSERT_TRUE(second.waitForSenderLine(kReady, kStartMs, true)) << second.logs();
        EXPECT_TRUE(first.waitForSenderLine("capturing VIRTUAL-TABLET on adapter", 0, true)) << first.logs();
        EXPECT_TRUE(second.waitForSenderLine("capturing VIRTUAL-TABLET-2 on adapter", 0, true)) << second.logs();
        const std::string both = screenState(server->display());
        EXPECT_NE(both.find("current 3840 x 1080"), std::string::npos) << both;
        EXPECT_NE(both.find("VIRTUAL-TABLET 960/"), std::string::npos) << both;
        EXPECT_NE(both.find("VIRTUAL-TABLET-2 960/"), std::string::npos) << both;
        EXPECT_NE(both.find("+1920+0"), std::string::npos) << both;
        EXPECT_NE(both.find("+2880+0"), std::string::npos) << both;

        // Green on the first's monitor, red on the second's.
        XClient client(server->display());
        ASSERT_TRUE(client.connected());
        client.movePointer(10, 10);
        client.fill(1920, 0, 960, 600, 0x00FF00);
        client.fill(2880, 0, 960, 600, 0xFF0000);
        Pipeline& ending = firstEndsFirst ? first : second;
        Pipeline& staying = firstEndsFirst ? second : first;
        const int stayingX = firstEndsFirst ? 2880 : 1920;
        staying.startReceiver({"--seconds", "8"});
        ending.startReceiver({"--seconds", "2"});
        ASSERT_EQ(ending.receiver().waitMs(30000), 0) << ending.logs();
        EXPECT_LE(e2e::colourDistance(centreColour(ending), firstEndsFirst ? 0x00FF00 : 0xFF0000), 10) << ending.logs();
        EXPECT_EQ(ending.sender().waitMs(10000), 0) << ending.logs();

        // The staying monitor is where it was, and its sender still streams
        // it: a change made now reaches its tablet.
        const std::string left = screenState(server->display());
        EXPECT_NE(left.find(firstEndsFirst ? "VIRTUAL-TABLET-2 960/" : "VIRTUAL-TABLET 960/"), std::string::npos)
            << left;
        EXPECT_EQ(left.find(firstEndsFirst ? "VIRTUAL-TABLET 960/" : "VIRTUAL-TABLET-2 960/"), std::string::npos)
            << left;
        EXPECT_NE(left.find(firstEndsFirst ? "+2880+0" : "+1920+0"), std::string::npos) << left;
        client.fill(stayingX, 0, 960, 600, 0x0000FF);
        ASSERT_EQ(staying.receiver().waitMs(30000), 0) << staying.logs();
        EXPECT_LE(e2e::colourDistance(centreColour(staying), 0x0000FF), 10) << staying.logs();
        EXPECT_EQ(staying.sender().waitMs(10000), 0) << staying.logs();
        EXPECT_EQ(screenState(server->display()), before);
    }
}

TEST_F(VirtualMonitorXorg, SendersStartedTogetherTakeMonitorsOfTheirOwn) {
    std::vector<std::unique_ptr<Pipeline>> senders;
    for (int i = 0; i < 6; ++i) senders.push_back(std::make_unique<Pipeline>(server->display()));
    for (auto& p : senders) p->startSender({"--virtual", "320x320"});
    std::set<std::string> names;
    for (auto& p : senders) {
        ASSERT_TRUE(p->waitForSenderLine(kReady, kStartMs, true)) << p->logs();
        for (const std::string& line : e2e::linesOf(p->senderLog()))
            if (line.rfind("capturing ", 0) == 0) names.insert(line.substr(0, line.find(" on adapter")));
    }
    EXPECT_EQ(names, (std::set<std::string>{"capturing VIRTUAL-TABLET", "capturing VIRTUAL-TABLET-2",
                                            "capturing VIRTUAL-TABLET-3", "capturing VIRTUAL-TABLET-4",
                                            "capturing VIRTUAL-TABLET-5", "capturing VIRTUAL-TABLET-6"}));
    const std::string now = screenState(server->display());
    EXPECT_NE(now.find("current 3840 x 1080"), std::string::npos) << now;
    for (auto& p : senders) p->sender().signal(SIGTERM);
    for (auto& p : senders) EXPECT_EQ(p->sender().waitMs(10000), 0) << p->logs();
    EXPECT_EQ(screenState(server->display()), before);
}

TEST_F(VirtualMonitorXorg, WindowManagerMaximisesAWindowOntoIt) {
    if (access("/usr/bin/openbox", X_OK) != 0) GTEST_SKIP() << "openbox is not installed (scripts/install-deps.sh)";
    Pipeline p(server->display());
    startSender(p);
    char pattern[] = "/tmp/vym-openbox-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    e2e::Child openbox({"/usr/bin/openbox", "--sm-disable"}, server->display(), dir + "/out", dir + "/err");

    XClient client(server->display());
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(managed::waitForManager(client)) << e2e::readFile(dir + "/err");

    // A window the program places on the tablet's monitor, then asks to be
    // maximised, as a person would with the title bar's button. Maximised
    // onto the tablet's monitor: all of it but the manager's title bar and
    // borders, and nothing of the first monitor.
    const xcb_window_t window = managed::showMaximised(client, 1920 + 100, 100, 0x00FF00);
    std::string where;
    EXPECT_TRUE(managed::fills(client, window, 1920, 1280, 800, where)) << where;

    openbox.stop();
    p.sender().signal(SIGTERM);
    EXPECT_EQ(p.sender().waitMs(10000), 0) << p.logs();
    EXPECT_EQ(screenState(server->display()), before);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

// Xvfb's screen keeps its start size: the monitor fits only where the
// monitors leave room on it.
TEST(VirtualMonitorXvfb, FitsOnlyWhereTheStartSizeLeavesRoom) {
    auto full = XServer::xvfb(1920, 1080);
    if (!full) GTEST_SKIP() << XServer::missing();
    Pipeline refused(full->display());
    refused.startSender({"--virtual", "1280x800"});
    EXPECT_EQ(refused.sender().waitMs(30000), 2) << refused.logs();
    EXPECT_EQ(e2e::linesOf(refused.senderLog()).back(),
              "virtual monitors are not available on this desktop (the X screen would have to grow to 3200x1080, "
              "and it can be at most 1920x1080)");
    EXPECT_EQ(screenState(full->display()).find("VIRTUAL-TABLET"), std::string::npos);

    auto roomy = XServer::xvfb(3200, 1080);
    if (!roomy) GTEST_SKIP() << XServer::missing();
    ASSERT_EQ(roomy->runClient({"xrandr", "--setmonitor", "LEFT", "1920/508x1080/286+0+0", "screen"}), 0);
    std::string before = screenState(roomy->display());
    Pipeline listed(roomy->display());
    listed.startSender({"--virtual", "1280x800", "--list"});
    EXPECT_EQ(listed.sender().waitMs(30000), 0) << listed.logs();
    EXPECT_TRUE(listed.waitForSenderLine(
        "adapter 0 (X display " + roomy->display() + "): output 1 = VIRTUAL-TABLET  1280x800", 0))
        << listed.logs();
    EXPECT_EQ(screenState(roomy->display()), before);
}

// Where a second monitor does not fit, the second sender is told whose the
// one there is, and the first keeps it and streams on.
TEST(VirtualMonitorXvfb, ASecondSenderWhereNoSecondMonitorFitsIsToldWhoseTheMonitorIs) {
    auto roomy = XServer::xvfb(3200, 1080);
    if (!roomy) GTEST_SKIP() << XServer::missing();
    ASSERT_EQ(roomy->runClient({"xrandr", "--setmonitor", "LEFT", "1920/508x1080/286+0+0", "screen"}), 0);
    Pipeline first(roomy->display());
    first.startSender({"--virtual", "1280x800"});
    ASSERT_TRUE(first.waitForSenderLine(kReady, kStartMs, true)) << first.logs();
    const std::string made = screenState(roomy->display());

    Pipeline second(roomy->display());
    second.startSender({"--virtual", "1280x800"});
    EXPECT_EQ(second.sender().waitMs(30000), 2) << second.logs();
    EXPECT_EQ(e2e::linesOf(second.senderLog()).back(),
              "the tablet's monitor is in use by process " + std::to_string(first.sender().pid()) +
                  ", and this desktop cannot make another (the X screen would have to grow to 4480x1080, and it "
                  "can be at most 3200x1080)")
        << second.logs();
    EXPECT_EQ(screenState(roomy->display()), made);

    XClient client(roomy->display());
    ASSERT_TRUE(client.connected());
    client.fill(1920, 0, 1280, 800, 0x00FF00);
    first.startReceiver({"--seconds", "1"});
    ASSERT_EQ(first.receiver().waitMs(30000), 0) << first.logs();
    EXPECT_LE(e2e::colourDistance(centreColour(first), 0x00FF00), 10) << first.logs();
    EXPECT_EQ(first.sender().waitMs(10000), 0) << first.logs();
}

}  // namespace
