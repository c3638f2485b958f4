// The launcher's decisions without processes: its options, what it does on
// each exit code of the sender, the adb server's device lists, and the
// monitor it picks when the person names none.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "device_list.h"
#include "exit_policy.h"
#include "launch_options.h"
#include "monitor_choice.h"
#include "tablet_lines.h"
#include "test_support.h"

namespace {

// Rows give the state before, how the sender ended, and the expected step and state after. Encoder
// -1 is the state before an encoder has failed. Code 4 moves to the next one (-1 to 0, 0 to 1),
// and code 3 from encoder 3 goes back to -1 and restarts at once. Code 3 while still at -1 stops,
// since no encoder was found and a restart would repeat the same failure.
TEST(LauncherLogic, ExitCodesTable) {
    struct Case {
        const char* what;
        LaunchState before;
        SenderEnd end;
        NextStep::Kind kind;
        int stopCode;
        LaunchState after;
    };
    // Set-up failures count up by one per code 2: eight become nine and restart later, nine become
    // ten and stop with 2. An ended connection sets the count to 0 but keeps the encoder, so {2,
    // 3} becomes {2, 0}. A kill leaves both numbers as they were.
    const Case cases[] = {
        {"connection ended", {2, 3}, {false, 0, true}, NextStep::kRestartNow, 0, {2, 0}},
        {"ended with 0 without a tablet", {-1, 0}, {false, 0, false}, NextStep::kRestartLater, 0, {-1, 0}},
        {"first encoder fails", {-1, 0}, {false, 4}, NextStep::kRestartNow, 0, {0, 0}},
        {"next encoder fails", {0, 0}, {false, 4}, NextStep::kRestartNow, 0, {1, 0}},
        {"past the last encoder", {3, 0}, {false, 3}, NextStep::kRestartNow, 0, {-1, 0}},
        {"no encoder at all", {-1, 0}, {false, 3}, NextStep::kStop, 3, {-1, 0}},
        {"set-up failure", {-1, 0}, {false, 2}, NextStep::kRestartLater, 0, {-1, 1}},
        {"ninth set-up failure", {-1, 8}, {false, 2}, NextStep::kRestartLater, 0, {-1, 9}},
        {"tenth set-up failure", {-1, 9}, {false, 2}, NextStep::kStop, 2, {-1, 10}},
        {"set-up failures end with a connection", {-1, 9}, {false, 0, true}, NextStep::kRestartNow, 0, {-1, 0}},
        {"unknown option", {-1, 0}, {false, 1}, NextStep::kStop, 1, {-1, 0}},
        {"killed", {1, 4}, {true, 9}, NextStep::kRestartLater, 0, {1, 4}},
        {"a code of no meaning", {-1, 0}, {false, 127}, NextStep::kStop, 127, {-1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // afterSenderEnd changes the state it is given, so it works on a copy of the row's
        // constant one.
        LaunchState state = c.before;
        const NextStep step = afterSenderEnd(c.end, state);
        EXPECT_EQ(step.kind, c.kind);
        // The stop code is compared for kStop alone; the 0 in the restart rows is a filler.
        if (c.kind == NextStep::kStop) {
            EXPECT_EQ(step.stopCode, c.stopCode);
        }
        EXPECT_EQ(state.encoder, c.after.encoder);
        EXPECT_EQ(state.setupFailures, c.after.setupFailures);
    }
}

// The first "--" divides the launcher's own options from the sender's. What follows is passed on
// unread, so in the third row "--port" "1" leaves the launcher's port at 7777 and the second "--"
// reaches the sender as well. Without the divider "--device" is refused.
TEST(LauncherLogic, OptionsTable) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        int port;
        std::vector<std::string> senderArgs;
    };
    // Ports 0 and 65536 lie just outside the accepted range, and "12x" shows that trailing
    // characters are not ignored. An option that lacks its value is refused too.
    const Case cases[] = {
        {{}, true, 7777, {}},
        {{"--port", "9000", "--", "--device", "HDMI-1"}, true, 9000, {"--device", "HDMI-1"}},
        {{"--", "--port", "1", "--"}, true, 7777, {"--port", "1", "--"}},
        {{"--port", "0"}, false, 0, {}},
        {{"--port", "65536"}, false, 0, {}},
        {{"--port", "12x"}, false, 0, {}},
        {{"--port"}, false, 0, {}},
        {{"--adb"}, false, 0, {}},
        {{"--device", "HDMI-1"}, false, 0, {}},
        // The sender speaks HTTP too; the person's own options come first.
        {{"--web", "--", "--device", "HDMI-1"}, true, 7777, {"--device", "HDMI-1", "--web"}},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += "[" + a + "]";
        SCOPED_TRACE(joined);
        Argv argv(c.args);
        LaunchOptions options;
        StderrCapture capture;
        const bool ok = parseLaunchOptions(argv.argc(), argv.argv(), options);
        capture.stop();
        EXPECT_EQ(ok, c.ok);
        // A refusal must say something on stderr, and an accepted command line must print nothing
        // there.
        EXPECT_EQ(capture.text().empty(), ok);
        // After a refusal the options are not looked at, so the 0 and the empty list in those rows
        // mean nothing.
        if (!ok) continue;
        EXPECT_EQ(options.port, c.port);
        EXPECT_EQ(options.senderArgs, c.senderArgs);
    }
    // "--help" stands before "--version" and both end up set, so parsing goes on to the end
    // instead of stopping at the request for help.
    Argv all({"--adb", "/opt/adb", "--sender", "/opt/vym-sender", "--once", "--hardware-only", "--help", "--version"});
    LaunchOptions options;
    ASSERT_TRUE(parseLaunchOptions(all.argc(), all.argv(), options));
    EXPECT_EQ(options.adb, "/opt/adb");
    EXPECT_EQ(options.sender, "/opt/vym-sender");
    EXPECT_TRUE(options.once && options.hardwareOnly && options.help && options.version);
}

TEST(LauncherLogic, TrackedDeviceListsArriveInPieces) {
    // A list is four hexadecimal digits of length, then that many bytes. 002d is 45: 21 for the
    // emulator's line and 24 for the other, tabs and newlines counted. The last "00" is half of
    // the next length.
    std::string stream =
        "002d"
        "emulator-5554\tdevice\n127.0.0.1:40000\toffline\n"
        "00";
    DeviceStates states;
    // Starts as true so that the check below proves the call itself clears it.
    bool broken = true;
    ASSERT_TRUE(takeTrackedList(stream, states, broken));
    EXPECT_FALSE(broken);
    EXPECT_EQ(states, (DeviceStates{{"emulator-5554", "device"}, {"127.0.0.1:40000", "offline"}}));
    // Two digits are not yet a length: false with broken unset means "wait for more", and the two
    // bytes must stay in the stream.
    EXPECT_FALSE(takeTrackedList(stream, states, broken));
    EXPECT_FALSE(broken);
    // Completes "0000", a valid list without devices. It must return true and empty the states
    // left from the first list.
    stream += "00";
    ASSERT_TRUE(takeTrackedList(stream, states, broken));
    EXPECT_TRUE(states.empty());
    EXPECT_TRUE(stream.empty());
    // The first four characters are not hexadecimal digits, so more input could not mend this and
    // broken is set.
    stream = "* daemon not running";
    EXPECT_FALSE(takeTrackedList(stream, states, broken));
    EXPECT_TRUE(broken);

    // The daemon's message, the heading and the blank line must not turn into devices.
    EXPECT_EQ(parseDeviceLines("* daemon started successfully\nList of devices attached\nR58M\tdevice\n"
                               "ZX1\tunauthorized\n\n"),
              (DeviceStates{{"R58M", "device"}, {"ZX1", "unauthorized"}}));
}

TEST(LauncherLogic, FirstListedMonitorWhenNoneIsNamed) {
    EXPECT_FALSE(namesMonitor({"--fps", "30"}));
    EXPECT_TRUE(namesMonitor({"--fps", "30", "--device", "HDMI-1"}));
    // A virtual monitor counts as a choice, just as a named device does.
    EXPECT_TRUE(namesMonitor({"--virtual", "2560x1600"}));
    const std::string log =
        "adapter 0 (X display :0): output 0 = DP 1  2560x1440\n"
        "adapter 0 (X display :0): output 1 = HDMI-1  1920x1080\n"
        "using encoder #0: x264\n";
    // The name keeps its inner space, and the size after it is cut off. The first output listed
    // wins over HDMI-1.
    EXPECT_EQ(firstListedMonitor(log), "DP 1");
    EXPECT_EQ(firstListedMonitor("no monitor\n"), "");
}

// The pattern needs one capture group, which holds the option's name. A set drops repeats and
// order, so texts that list the options in different orders still compare equal.
std::set<std::string> optionsIn(const std::string& text, const std::regex& pattern) {
    std::set<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) found.insert((*it)[1]);
    return found;
}

// A file that can't be opened gives an empty string, not an error, so the callers' checks have to
// notice it.
std::string sourceFile(const std::string& relative) {
    std::ifstream source(std::string(VYM_SOURCE_DIR) + "/" + relative);
    std::stringstream text;
    text << source.rdbuf();
    return text.str();
}

TEST(LauncherLogic, UsageAndManualPageNameEveryOption) {
    // The parser's source is the reference: options are found by their strcmp calls against arg,
    // so one compared in another way would escape this test.
    const std::set<std::string> parsed =
        optionsIn(sourceFile("tools/launcher/launch_options.cpp"), std::regex("strcmp\\(arg, \"(--[a-z0-9-]+)\"\\)"));
    // Without this, an unreadable source or a pattern that no longer matches would give an empty
    // set, and comparing empty sets would pass.
    ASSERT_GE(parsed.size(), 7u);
    // Counts an option where it begins a usage line after two spaces, not where another option's
    // text mentions it.
    EXPECT_EQ(optionsIn(launchUsageText(), std::regex("\n  (--[a-z0-9-]+)")), parsed);
    std::string page = sourceFile("packaging/vym-launch.1");
    // The page writes hyphens as "\-", so "\-\-port" becomes "--port" before the search. Each
    // replacement shortens the text, so the loop ends.
    for (std::size_t at; (at = page.find("\\-")) != std::string::npos;) page.replace(at, 2, "-");
    EXPECT_EQ(optionsIn(page, std::regex("\\.TP\n\\.BI? (--[a-z0-9-]+)")), parsed);
}

TEST(LauncherLogic, DeviceStateLinesTable) {
    struct Case {
        const char* what;
        DeviceStates before, now;
        bool firstList;
        std::vector<std::string> lines;
    };
    // A line is due when a device becomes unauthorised, judged by comparing the two lists. The
    // first two rows differ in firstList alone: an empty list is worth a line right after the
    // start, not later.
    const Case cases[] = {
        {"no device after the start", {}, {}, true, {"no tablet yet: plug one in with USB debugging on"}},
        {"still none later", {}, {}, false, {}},
        {"one online at once", {}, {{"A1", "device"}}, true, {}},
        {"a prompt on the tablet",
         {},
         {{"A1", "unauthorized"}},
         true,
         {"tablet A1 is not authorised: accept the prompt on its screen"}},
        {"the prompt is not told twice", {{"A1", "unauthorized"}}, {{"A1", "unauthorized"}}, false, {}},
        {"accepted", {{"A1", "unauthorized"}}, {{"A1", "device"}}, false, {}},
        {"offline is told by its own watch", {{"A1", "device"}}, {{"A1", "offline"}}, false, {}},
        {"two at once",
         {{"A1", "device"}},
         {{"A1", "device"}, {"B2", "unauthorized"}, {"C3", "unauthorized"}},
         false,
         {"tablet B2 is not authorised: accept the prompt on its screen",
          "tablet C3 is not authorised: accept the prompt on its screen"}},
    };
    for (const Case& c : cases) EXPECT_EQ(deviceStateLines(c.before, c.now, c.firstList), c.lines) << c.what;
}

TEST(LauncherLogic, AnOfflineTabletIsToldOnlyWhenItStaysSo) {
    struct Step {
        long long atMs;
        DeviceStates now;
        std::vector<std::string> lines;
    };
    const std::string told = "tablet A1 is offline: unplug it and plug it in again if it stays so";
    // The steps build on each other. Offline from 1000 to 4000 is 3000 ms and is told; the
    // "device" state at 500 ended the earlier spell. Being unplugged at 9500 forgets that it was
    // told, so a new spell from 10000 is told at 13000.
    const Step steps[] = {
        {0, {{"A1", "offline"}}, {}},          // adb is connecting to it
        {500, {{"A1", "device"}}, {}},         // and did
        {1000, {{"A1", "offline"}}, {}},       // it drops
        {4000, {{"A1", "offline"}}, {told}},   // and stays so
        {9000, {{"A1", "offline"}}, {}},       // told once
        {9500, {}, {}},                        // unplugged
        {10000, {{"A1", "offline"}}, {}},      // plugged in again
        {13000, {{"A1", "offline"}}, {told}},  // and offline again
    };
    // One watch serves all steps because it remembers since when a device is offline; the time is
    // passed in, so the test needs no waiting.
    OfflineWatch watch;
    for (const Step& s : steps) EXPECT_EQ(watch.step(s.now, s.atMs), s.lines) << s.atMs;
}

TEST(LauncherLogic, DeviceModelsAndNamesFromTheLongListing) {
    const std::string listing =
        "List of devices attached\n"
        "R58M123ABC             device usb:1-1 product:gts7lwifi model:SM_T870 device:gts7lwifi transport_id:3\n"
        "127.0.0.1:5555\tdevice product:standin model:StandIn device:standin transport_id:4\r\n"
        "emulator-5554          offline transport_id:5\n"
        "\n";
    const std::map<std::string, std::string> models = parseDeviceModels(listing);
    // The underscore in the model becomes a space, and the carriage return at a line's end does no
    // harm. The emulator's line has no model, so it gets no entry.
    EXPECT_EQ(models, (std::map<std::string, std::string>{{"R58M123ABC", "SM T870"}, {"127.0.0.1:5555", "StandIn"}}));
    EXPECT_EQ(tabletName("R58M123ABC", models), "R58M123ABC (SM T870)");
    EXPECT_EQ(tabletName("emulator-5554", models), "emulator-5554");
}

TEST(LauncherLogic, StatusLineFromTheSendersStatisticsAndWhenItIsShown) {
    StreamStatus status;
    ASSERT_TRUE(
        parseStatistics("sent 59.8 pictures/s, 0.81 Mbit/s; prepare avg 1.2 max 3.0 ms; encoder latency avg "
                        "2.6 max 7.1 ms; waited for encoder 0; screen updates 60/s, pointer updates 0/s; max "
                        "input slots 1",
                        status));
    // The delay adds the two averages, 1.2 + 2.6 = 3.8 ms, shown as 4; the maxima are left out.
    // 59.8 and 0.81 are rounded to 60 and 0.8.
    EXPECT_EQ(statusLine("A1 (SM T870)", status), "A1 (SM T870): 60 pictures/s, 0.8 Mbit/s, delay 4 ms");
    // The right first word is not enough: without the figures the line is refused.
    EXPECT_FALSE(parseStatistics("sent nothing", status));
    EXPECT_FALSE(parseStatistics("tablet connected", status));

    struct Step {
        long long atMs;
        double rate;
        bool shown;
    };
    // Rates are measured against the last one shown. From 60 a quarter is 15, so 50 stays quiet
    // and 30 is shown. From 2 to 1 is a half, yet under the 5 pictures/s that a change must
    // exceed. At 80'000 the rate is still 30, but 60'000 ms have passed since 20'000, when a line
    // was last shown.
    const Step steps[] = {
        {5'000, 60, true},    // the first of the connection
        {10'000, 59, false},  // no change
        {15'000, 50, false},  // within a quarter
        {20'000, 30, true},   // halved
        {25'000, 33, false},  // within 5 pictures/s
        {80'000, 30, true},   // a minute after the last
        {85'000, 2, true},    // the desktop went still
        {90'000, 1, false},   // within 5 pictures/s
    };
    StatusPacer pacer;
    for (const Step& s : steps) {
        StreamStatus at;
        at.picturesPerSecond = s.rate;
        EXPECT_EQ(pacer.due(at, s.atMs), s.shown) << s.atMs;
    }
}

}  // namespace
