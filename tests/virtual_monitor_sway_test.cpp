// The tablet's own monitor on a real sway (headless, software rendering):
// a headless output made through sway's IPC, captured, and parked at the
// end, since sway 1.7 cannot remove it; the next start takes the parked one
// over, and so does a start after a sender that was killed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <thread>

#include "e2e_pipeline.h"
#include "platform/linux/base/json.h"
#include "sway_layout.h"
#include "wayland_compositor.h"

namespace {

using e2e::Pipeline;

constexpr int kStartMs = 60000;  // sanitizer builds start slowly
const std::string kReady = "ready: waiting for the tablet on 127.0.0.1:";

using swaytest::outputs;
using swaytest::windowOutput;

const std::map<std::string, std::string> kParked = {{"HEADLESS-1", "640x480+0+0"}, {"HEADLESS-2", "1x1+30000+30000"}};
const std::map<std::string, std::string> kInUse = {{"HEADLESS-1", "640x480+0+0"}, {"HEADLESS-2", "640x400+640+0"}};

class VirtualMonitorSway : public ::testing::Test {
protected:
    void SetUp() override {
        sway = Sway::start(640, 480);
        if (!sway) GTEST_SKIP() << Sway::missing();
        // The note of the output in use goes into a state directory of the
        // test's own.
        char pattern[] = "/tmp/vym-state-XXXXXX";
        state = mkdtemp(pattern);
        env = sway->environment();
        env.push_back("XDG_STATE_HOME=" + state);
    }
    void TearDown() override {
        std::error_code ignored;
        if (!state.empty()) std::filesystem::remove_all(state, ignored);
    }
    void startSender(Pipeline& p) {
        p.startSender({"--virtual", "640x400"});
        ASSERT_TRUE(p.waitForSenderLine(kReady, kStartMs, true)) << p.logs();
        EXPECT_EQ(outputs(*sway), kInUse);
    }

    // Two senders, each with its own output; the one that ends first parks
    // only its own, and the other goes on streaming.
    void twoSendersOneEnding(bool firstEndsFirst);

    std::unique_ptr<Sway> sway;
    std::string state;
    std::vector<std::string> env;
};

// The centre colour of the picture the receiver kept last.
std::uint32_t centreColour(Pipeline& p) {
    e2e::Picture picture;
    if (!picture.load(p.pngPath())) return 0xFFFFFFFF;
    return picture.at(picture.width / 2, picture.height / 2);
}

void VirtualMonitorSway::twoSendersOneEnding(bool firstEndsFirst) {
    const std::string green = sway->sharedFile("green.png"), red = sway->sharedFile("red.png"),
                      blue = sway->sharedFile("blue.png");
    ASSERT_TRUE(writeFieldsPng(green, 640, 400, 0x00FF00, {}));
    ASSERT_TRUE(writeFieldsPng(red, 640, 400, 0xFF0000, {}));
    ASSERT_TRUE(writeFieldsPng(blue, 640, 400, 0x0000FF, {}));
    Pipeline first(env, "HEADLESS-1"), second(env, "HEADLESS-1");
    startSender(first);
    second.startSender({"--virtual", "640x400"});
    ASSERT_TRUE(second.waitForSenderLine(kReady, kStartMs, true)) << second.logs();
    EXPECT_TRUE(first.waitForSenderLine("capturing VIRTUAL-TABLET on adapter", 0, true)) << first.logs();
    EXPECT_TRUE(second.waitForSenderLine("capturing VIRTUAL-TABLET-2 on adapter", 0, true)) << second.logs();
    const std::map<std::string, std::string> both = {
        {"HEADLESS-1", "640x480+0+0"}, {"HEADLESS-2", "640x400+640+0"}, {"HEADLESS-3", "640x400+1280+0"}};
    EXPECT_EQ(outputs(*sway), both);
    ASSERT_TRUE(sway->command("output HEADLESS-2 bg " + green + " center"));
    ASSERT_TRUE(sway->command("output HEADLESS-3 bg " + red + " center"));

    Pipeline& ending = firstEndsFirst ? first : second;
    Pipeline& staying = firstEndsFirst ? second : first;
    const std::string endingOutput = firstEndsFirst ? "HEADLESS-2" : "HEADLESS-3";
    const std::string stayingOutput = firstEndsFirst ? "HEADLESS-3" : "HEADLESS-2";
    staying.startReceiver({"--seconds", "8"});
    ending.startReceiver({"--seconds", "2"});
    ASSERT_EQ(ending.receiver().waitMs(30000), 0) << ending.logs();
    EXPECT_LE(e2e::colourDistance(centreColour(ending), firstEndsFirst ? 0x00FF00 : 0xFF0000), 10) << ending.logs();
    EXPECT_EQ(ending.sender().waitMs(10000), 0) << ending.logs();
    std::map<std::string, std::string> left = both;
    left[endingOutput] = "1x1+30000+30000";
    EXPECT_EQ(outputs(*sway), left);

    // A change on the staying output now still reaches its tablet.
    ASSERT_TRUE(sway->command("output " + stayingOutput + " bg " + blue + " center"));
    ASSERT_EQ(staying.receiver().waitMs(30000), 0) << staying.logs();
    EXPECT_LE(e2e::colourDistance(centreColour(staying), 0x0000FF), 10) << staying.logs();
    ASSERT_EQ(staying.sender().waitMs(10000), 0) << staying.logs();
    left[stayingOutput] = "1x1+30000+30000";
    EXPECT_EQ(outputs(*sway), left);
}

TEST_F(VirtualMonitorSway, SendersStartedTogetherTakeOutputsOfTheirOwn) {
    std::vector<std::unique_ptr<Pipeline>> senders;
    for (int i = 0; i < 3; ++i) senders.push_back(std::make_unique<Pipeline>(env, "HEADLESS-1"));
    for (auto& p : senders) p->startSender({"--virtual", "640x400"});
    std::set<std::string> names;
    for (auto& p : senders) {
        ASSERT_TRUE(p->waitForSenderLine(kReady, kStartMs, true)) << p->logs();
        for (const std::string& line : e2e::linesOf(p->senderLog()))
            if (line.rfind("capturing ", 0) == 0) names.insert(line.substr(0, line.find(" on adapter")));
    }
    EXPECT_EQ(names, (std::set<std::string>{"capturing VIRTUAL-TABLET", "capturing VIRTUAL-TABLET-2",
                                            "capturing VIRTUAL-TABLET-3"}));
    const std::map<std::string, std::string> now = outputs(*sway);
    EXPECT_EQ(now.size(), 4u);
    for (const auto& [name, place] : now) EXPECT_EQ(place.find("1x1+"), std::string::npos) << name;
}

TEST_F(VirtualMonitorSway, TwoSendersEachStreamTheirOwnOutputAndTheFirstEndingLeavesTheSecond) {
    twoSendersOneEnding(true);
}

TEST_F(VirtualMonitorSway, TwoSendersEachStreamTheirOwnOutputAndTheSecondEndingLeavesTheFirst) {
    twoSendersOneEnding(false);
}

TEST_F(VirtualMonitorSway, PaintedMonitorComesBackInPlaceAndIsParkedThenTakenOverByTheNextStart) {
    const std::string image = sway->sharedFile("tablet.png");
    ASSERT_TRUE(writeFieldsPng(image, 640, 400, 0x000000, {{200, 100, 240, 160, 0x00FF00}}));
    {
        Pipeline p(env, "HEADLESS-1");
        startSender(p);
        EXPECT_TRUE(p.waitForSenderLine("--device HEADLESS-1 is ignored: the virtual monitor is captured", 0))
            << p.logs();
        EXPECT_TRUE(p.waitForSenderLine("picture size 640x400", 0)) << p.logs();
        ASSERT_TRUE(sway->command("output HEADLESS-2 bg " + image + " center"));
        p.startReceiver({"--seconds", "2"});
        ASSERT_EQ(p.receiver().waitMs(30000), 0) << p.logs();
        e2e::Picture picture;
        ASSERT_TRUE(picture.load(p.pngPath())) << p.logs();
        ASSERT_EQ(picture.width, 640);
        ASSERT_EQ(picture.height, 400);
        for (auto [x, y] : {std::pair{320, 180}, {206, 106}, {433, 253}})
            EXPECT_LE(e2e::colourDistance(picture.at(x, y), 0x00FF00), 10) << x << "," << y;
        for (auto [x, y] : {std::pair{190, 180}, {450, 180}, {320, 90}, {320, 270}})
            EXPECT_LE(e2e::colourDistance(picture.at(x, y), 0x000000), 8) << x << "," << y;
        EXPECT_EQ(p.sender().waitMs(10000), 0) << p.logs();
        EXPECT_EQ(outputs(*sway), kParked);
    }
    // The next start takes the parked output (no HEADLESS-3). A window on
    // it goes with its workspace to the first output when SIGTERM parks the
    // output again.
    Pipeline next(env, "HEADLESS-1");
    startSender(next);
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
    EXPECT_EQ(windowOutput(*sway), "HEADLESS-2");
    next.sender().signal(SIGTERM);
    EXPECT_EQ(next.sender().waitMs(10000), 0) << next.logs();
    EXPECT_TRUE(next.waitForSenderLine("stopped before a tablet came", 0)) << next.logs();
    EXPECT_EQ(outputs(*sway), kParked);
    EXPECT_EQ(windowOutput(*sway), "HEADLESS-1");
    window.stop();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

TEST_F(VirtualMonitorSway, OutputOfAKilledSenderIsTakenOverByTheNextAndParkedAtItsEnd) {
    Pipeline killed(env, "HEADLESS-1");
    startSender(killed);
    killed.sender().signal(SIGKILL);
    EXPECT_EQ(killed.sender().waitMs(10000), -2);
    EXPECT_EQ(outputs(*sway), kInUse);

    Pipeline next(env, "HEADLESS-1");
    startSender(next);
    next.startReceiver({"--seconds", "1"});
    ASSERT_EQ(next.receiver().waitMs(30000), 0) << next.logs();
    EXPECT_EQ(next.sender().waitMs(10000), 0) << next.logs();
    EXPECT_EQ(outputs(*sway), kParked);
}

}  // namespace
