// The tablet's page in Debian's Chromium, reached through the real adb as
// the tablet's browser reaches it behind vym-launch --web: it shows the
// screen, and a reload and a new sender are followed by pictures again
// within two seconds.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "test_support.h"
#include "web_rig.h"

namespace {

using webtest::WebRig;

// The PID of the launcher's child (the sender that serves now), from
// /proc; -1 when there is none.
pid_t senderOf(pid_t launcher) {
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return -1;
    pid_t found = -1;
    while (dirent* entry = ::readdir(proc)) {
        const pid_t candidate = static_cast<pid_t>(std::atoi(entry->d_name));
        if (candidate <= 0) continue;
        std::ifstream stat("/proc/" + std::to_string(candidate) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // "PID (name) STATE PPID ...": the name may hold spaces.
        const std::size_t open = text.find('(');
        const std::size_t close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        char state = 0;
        int parent = 0;
        if (text.substr(open + 1, close - open - 1) == "vym-sender" &&
            std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == launcher)
            found = candidate;
    }
    ::closedir(proc);
    return found;
}

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

TEST(WebBrowser, ThePageShowsTheScreenWithItsAspectKept) {
    WebRig rig;
    const std::string missing = rig.start();
    if (!missing.empty()) GTEST_SKIP() << missing;
    const std::string address = "open http://localhost:" + std::to_string(rig.port) + " in the tablet's browser";
    ASSERT_TRUE(rig.launcher->waitFor(address, 30)) << rig.log();
    ASSERT_TRUE(rig.launcher->waitFor("sender: ready: waiting for the tablet", 30)) << rig.log();
    // Wider than the 4:3 screen: black bars left and right; two device
    // pixels to the CSS pixel, as on a tablet.
    ASSERT_TRUE(rig.browser->start(500, 300, 2));
    ASSERT_TRUE(rig.browser->navigate(rig.url()));
    ASSERT_TRUE(rig.browser->waitUntil("window.vym && vym.pictures > 0", 15000)) << rig.log();
    EXPECT_EQ(rig.launcher->count("refused a connection"), 0) << rig.log();
    std::vector<std::uint8_t> rgb;
    int width = 0, height = 0;
    ASSERT_TRUE(rig.browser->screenshot(rgb, width, height));
    ASSERT_GE(width, 1000);
    ASSERT_GE(height, 600);
    // Away from the pointer, which sits in the middle of the screen.
    const Rgb centre = pixelAt(rgb, width, width / 2 + 150, height / 2 + 100);
    platform::json::Value drawn;
    rig.browser->evaluate(
        "Array.from(document.getElementById('screen').getContext('2d').getImageData(650, 400, 1, 1).data).join()",
        drawn);
    EXPECT_TRUE(webtest::near(centre, webtest::kField))
        << centre.r << "," << centre.g << "," << centre.b << " in the screenshot, " << drawn.text << " in the canvas";

    const Rgb bar = pixelAt(rgb, width, width / 20, height / 2);
    EXPECT_TRUE(webtest::near(bar, 0x000000, 4)) << bar.r << "," << bar.g << "," << bar.b;
    // The picture fills the height: 800 of the 1000 pixels, from 100.
    EXPECT_TRUE(webtest::near(pixelAt(rgb, width, 110, height / 2), webtest::kField));
    EXPECT_TRUE(webtest::near(pixelAt(rgb, width, 890, height / 2), webtest::kField));
    EXPECT_TRUE(webtest::near(pixelAt(rgb, width, 90, height / 2), 0x000000, 4));

    // The page has learned the PC's clock: the delay it reports from the
    // capture to the picture drawn is that of one machine, short and never
    // negative by more than a probe's error.
    XClient client(rig.x->display());
    for (int i = 0; i < 30; ++i) {
        client.fill(0, 0, 64, 64, static_cast<std::uint32_t>(0x101010 * (i % 8)));
        ::usleep(50'000);
    }
    ASSERT_TRUE(rig.browser->waitUntil("vym.offsetUs !== null && vym.delaysMs.length >= 10", 5000));
    const double median = rig.browser->number("vym.delaysMs.slice().sort((a, b) => a - b)[vym.delaysMs.length >> 1]");
    EXPECT_GT(median, -2.0);
    EXPECT_LT(median, 500.0);
}

TEST(WebBrowser, AReloadAndANewSenderAreFollowedByPicturesWithinTwoSeconds) {
    const std::int64_t promiseMs = kSanitizedBuild ? 6000 : 2000;
    WebRig rig;
    const std::string missing = rig.start();
    if (!missing.empty()) GTEST_SKIP() << missing;
    ASSERT_TRUE(rig.launcher->waitFor("sender: ready: waiting for the tablet", 30)) << rig.log();
    ASSERT_TRUE(rig.browser->start(800, 600));
    ASSERT_TRUE(rig.browser->navigate(rig.url()));
    ASSERT_TRUE(rig.browser->waitUntil("window.vym && vym.pictures > 0", 15000)) << rig.log();

    // A reload: the new page is served while the old one still streams,
    // and its stream comes from the process the launcher starts next.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        XClient client(rig.x->display());
        const std::int64_t start = nowMs();
        ASSERT_TRUE(rig.browser->reload());
        ASSERT_TRUE(rig.browser->waitUntil("window.vym && vym.pictures > 0", 10000)) << rig.log();
        EXPECT_LT(nowMs() - start, promiseMs) << rig.log();
    }

    // The sender ends (it is stopped, as a crash or a new encoder would
    // end it): the page connects to the next one by itself.
    ASSERT_TRUE(rig.launcher->waitFor("a tablet is connected", 10, 3)) << rig.log();
    const int tablets = rig.launcher->count("a tablet is connected");
    const pid_t sender = senderOf(rig.launcher->pid());
    ASSERT_GT(sender, 0) << rig.log();
    const std::int64_t start = nowMs();
    ASSERT_EQ(::kill(sender, SIGTERM), 0);
    const int left = rig.launcher->count("the tablet left after");
    ASSERT_TRUE(rig.launcher->waitFor("the tablet left after", 10, left + 1)) << rig.log();
    platform::json::Value ignored;
    ASSERT_TRUE(rig.browser->evaluate("vym.pictures = 0", ignored));
    ASSERT_TRUE(rig.launcher->waitFor("a tablet is connected", 10, tablets + 1)) << rig.log();
    ASSERT_TRUE(rig.browser->waitUntil("vym.pictures > 0", 10000)) << rig.log();
    EXPECT_LT(nowMs() - start, promiseMs) << rig.log();
}

// The sentence the page shows, once it is there.
std::string noteOf(ChromiumPage& page, const std::string& beginning) {
    const std::string note = "document.getElementById('note')";
    page.waitUntil("!" + note + ".hidden && " + note + ".textContent.startsWith('" + beginning + "')", 5000);
    platform::json::Value text;
    page.evaluate(note + ".hidden ? '' : " + note + ".textContent", text);
    return text.text;
}

TEST(WebBrowser, WhatIsMissingIsSaidInOneSentence) {
    WebRig rig;
    const std::string missing = rig.start();
    if (!missing.empty()) GTEST_SKIP() << missing;
    ASSERT_TRUE(rig.launcher->waitFor("sender: ready: waiting for the tablet", 30)) << rig.log();
    ASSERT_TRUE(rig.browser->start(800, 600));
    ASSERT_TRUE(rig.browser->navigate(rig.url()));
    ASSERT_TRUE(rig.browser->waitUntil("window.vym && vym.pictures > 0", 15000)) << rig.log();
    EXPECT_TRUE(rig.browser->waitUntil("document.getElementById('note').hidden", 1000));

    struct Case {
        const char* name;
        const char* before;  // script run before the page's own
        const char* sentence;
    };
    const Case cases[] = {
        // The first tablet is served: a second tab gets the page, not the
        // stream.
        {"a second tab", "", "The PC refused the connection"},
        {"no WebCodecs", "delete window.VideoDecoder; delete window.EncodedVideoChunk;",
         "This browser cannot decode video here (it has no WebCodecs)"},
        {"no H.264", "VideoDecoder.isConfigSupported = () => Promise.resolve({supported: false});",
         "This browser cannot decode the PC's H.264 video"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChromiumPage other;
        ASSERT_TRUE(other.start(800, 600));
        platform::json::Value ignored;
        if (*c.before != '\0') {
            // From a page of the same site: the script is kept for the
            // next document there, which a new process for a new site may
            // not see.
            ASSERT_TRUE(other.navigate(rig.url() + "favicon.ico"));
            ASSERT_TRUE(other.call("Page.enable", "{}", ignored));
            ASSERT_TRUE(other.call("Page.addScriptToEvaluateOnNewDocument",
                                   std::string("{\"source\":\"") + c.before + "\"}", ignored));
        }
        ASSERT_TRUE(other.navigate(rig.url()));
        // The no-H.264 case needs the first tablet gone to get a stream.
        if (std::string(c.name) == "no H.264") {
            ASSERT_TRUE(rig.browser->navigate("about:blank"));
            ASSERT_TRUE(rig.launcher->waitFor("the tablet left after", 10)) << rig.log();
        }
        const std::string note = noteOf(other, c.sentence);
        EXPECT_EQ(note.rfind(c.sentence, 0), 0u) << note << "\n" << rig.log();
    }

    // The PC goes: the launcher ends and takes its forward with it. First
    // the page is opened again, once the sender after the one that served
    // the first tablet listens (until then the port refuses it).
    bool opened = false;
    for (int tries = 0; tries < 40 && !opened; ++tries) {
        opened = rig.browser->navigate(rig.url());
        if (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    ASSERT_TRUE(opened) << rig.log();
    ASSERT_TRUE(rig.browser->waitUntil("window.vym && vym.pictures > 0", 15000)) << rig.log();
    ::kill(rig.launcher->pid(), SIGTERM);
    EXPECT_EQ(rig.launcher->exitCode(20), 0);
    const std::string note = noteOf(*rig.browser, "The PC is not reachable");
    EXPECT_EQ(note.rfind("The PC is not reachable", 0), 0u) << note;
}

TEST(WebBrowser, ATapGoesFullScreenAndATapOfTwoFingersShowsTheFigures) {
    WebRig rig;
    const std::string missing = rig.start();
    if (!missing.empty()) GTEST_SKIP() << missing;
    ASSERT_TRUE(rig.launcher->waitFor("sender: ready: waiting for the tablet", 30)) << rig.log();
    ASSERT_TRUE(rig.browser->start(800, 600));
    platform::json::Value ignored;
    ASSERT_TRUE(
        rig.browser->call("Emulation.setTouchEmulationEnabled", "{\"enabled\":true,\"maxTouchPoints\":5}", ignored));
    ASSERT_TRUE(rig.browser->navigate(rig.url()));
    ASSERT_TRUE(rig.browser->waitUntil("window.vym && vym.pictures > 0", 15000)) << rig.log();
    auto touch = [&](const char* type, const std::string& points) {
        return rig.browser->call("Input.dispatchTouchEvent",
                                 std::string("{\"type\":\"") + type + "\",\"touchPoints\":[" + points + "]}", ignored);
    };
    const std::string one = "{\"x\":400,\"y\":300,\"id\":1}";
    const std::string two = one + ",{\"x\":500,\"y\":300,\"id\":2}";

    EXPECT_TRUE(rig.browser->waitUntil("document.getElementById('overlay').hidden", 1000));
    ASSERT_TRUE(touch("touchStart", two));
    ASSERT_TRUE(touch("touchEnd", ""));
    EXPECT_TRUE(rig.browser->waitUntil("!document.getElementById('overlay').hidden", 2000));
    // Its figures come once a second.
    XClient client(rig.x->display());
    for (int i = 0; i < 20; ++i) {
        client.fill(0, 0, 64, 64, static_cast<std::uint32_t>(0x202020 * (i % 4)));
        ::usleep(100'000);
    }
    EXPECT_TRUE(
        rig.browser->waitUntil("/pictures\\/s\\n[0-9.]+ Mbit\\/s\\ncapture to display [0-9.-]+ ms/.test("
                               "document.getElementById('overlay').textContent)",
                               3000));

    ASSERT_TRUE(touch("touchStart", one));
    ASSERT_TRUE(touch("touchEnd", ""));
    EXPECT_TRUE(rig.browser->waitUntil("document.fullscreenElement !== null", 2000));
    // Two fingers again: the overlay goes.
    ASSERT_TRUE(touch("touchStart", two));
    ASSERT_TRUE(touch("touchEnd", ""));
    EXPECT_TRUE(rig.browser->waitUntil("document.getElementById('overlay').hidden", 2000));
}

}  // namespace
