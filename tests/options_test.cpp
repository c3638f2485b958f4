#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "app/options.h"
#include "test_support.h"

namespace {

struct ParseCase {
    std::vector<std::string> args;
    bool ok;
    Options expected;
};

Options with(void (*change)(Options&)) {
    Options o;
    change(o);
    return o;
}

bool same(const Options& a, const Options& b) {
    return a.device == b.device && a.port == b.port && a.fps == b.fps && a.bitrate == b.bitrate &&
           a.maxrate == b.maxrate && a.quality == b.quality && a.gop == b.gop && a.mft == b.mft && a.list == b.list &&
           a.software == b.software && a.qp == b.qp && a.noNvenc == b.noNvenc && a.depth == b.depth &&
           a.speed == b.speed && a.vbr == b.vbr && a.copy == b.copy && a.adapt == b.adapt && a.help == b.help &&
           a.version == b.version && a.virtualWidth == b.virtualWidth && a.virtualHeight == b.virtualHeight &&
           a.web == b.web && a.input == b.input;
}

TEST(Options, DefaultsMatchTheDocumentedTable) {
    Options o;
    EXPECT_TRUE(o.device.empty());
    EXPECT_EQ(o.port, 7777);
    EXPECT_EQ(o.fps, 60);
    EXPECT_EQ(o.bitrate, 25000);
    EXPECT_EQ(o.maxrate, 40000);
    EXPECT_EQ(o.quality, 85);
    EXPECT_EQ(o.gop, 240);
    EXPECT_EQ(o.mft, -1);
    EXPECT_FALSE(o.list);
    EXPECT_FALSE(o.software);
    EXPECT_EQ(o.qp, 22);
    EXPECT_FALSE(o.noNvenc);
    EXPECT_EQ(o.depth, 1);
    EXPECT_EQ(o.speed, -1);
    EXPECT_FALSE(o.vbr);
    EXPECT_FALSE(o.copy);
    EXPECT_TRUE(o.adapt);
    EXPECT_EQ(o.virtualWidth, 0);
    EXPECT_EQ(o.virtualHeight, 0);
}

TEST(Options, ParseTable) {
    const std::vector<ParseCase> cases = {
        {{}, true, Options{}},
        {{"--fps", "0"}, true, with([](Options& o) { o.fps = 1; })},
        {{"--fps"}, true, with([](Options& o) { o.fps = 1; })},
        {{"--fps", "1000"}, true, with([](Options& o) { o.fps = 240; })},
        {{"--fps", "240"}, true, with([](Options& o) { o.fps = 240; })},
        {{"--qp", "60"}, true, with([](Options& o) { o.qp = 51; })},
        {{"--qp", "-5"}, true, with([](Options& o) { o.qp = 1; })},
        {{"--qp", "51"}, true, with([](Options& o) { o.qp = 51; })},
        {{"--qp"}, true, with([](Options& o) { o.qp = 1; })},
        {{"--depth", "9"}, true, with([](Options& o) { o.depth = 3; })},
        {{"--depth", "0"}, true, with([](Options& o) { o.depth = 1; })},
        {{"--depth"}, true, with([](Options& o) { o.depth = 1; })},
        {{"--port", "--fps", "30"}, false, with([](Options& o) { o.port = 0; })},
        {{"--port", "8000", "--port", "9000"}, true, with([](Options& o) { o.port = 9000; })},
        {{"--no-adapt", "--no-adapt"}, true, with([](Options& o) { o.adapt = false; })},
        {{"--web"}, true, with([](Options& o) { o.web = true; })},
        {{"--input"}, false, with([](Options& o) { o.input = true; })},
        {{"--input", "--web"}, true, with([](Options& o) { o.web = o.input = true; })},
        {{"--web", "--input"}, true, with([](Options& o) { o.web = o.input = true; })},
        {{"--input", "--help"}, true, with([](Options& o) { o.input = o.help = true; })},
        {{"--bitrate", "  -12abc", "--maxrate", "+7", "--quality", "x", "--gop", "30", "--mft", "2", "--speed", "0"},
         true,
         with([](Options& o) {
             o.bitrate = -12;
             o.maxrate = 7;
             o.quality = 0;
             o.gop = 30;
             o.mft = 2;
             o.speed = 0;
         })},
        {{"--list", "--software", "--copy", "--vbr", "--no-nvenc"}, true, with([](Options& o) {
             o.list = o.software = o.copy = o.vbr = o.noNvenc = true;
         })},
        {{"--port", "99999999999"}, true, with([](Options& o) { o.port = INT_MAX; })},
        {{"--port", "-99999999999"}, true, with([](Options& o) { o.port = INT_MIN; })},
        {{"--help"}, true, with([](Options& o) { o.help = true; })},
        {{"--fps", "30", "--version"}, true, with([](Options& o) {
             o.fps = 30;
             o.version = true;
         })},
        {{"--device", "--help"}, true, with([](Options& o) { o.device = L"--help"; })},
        {{"--port=1"}, false, Options{}},
        {{"-port", "1"}, false, Options{}},
        {{"--PORT", "1"}, false, Options{}},
        {{""}, false, Options{}},
    };
    for (const ParseCase& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += "[" + a + "]";
        SCOPED_TRACE(joined);
        Argv argv(c.args);
        Options o;
        StderrCapture capture;
        bool ok = parse(argv.argc(), argv.argv(), o);
        capture.stop();
        EXPECT_EQ(ok, c.ok);
        if (ok) {
            EXPECT_TRUE(same(o, c.expected));
            EXPECT_EQ(capture.text(), "");
        }
    }
}

TEST(Options, InputAloneSaysItNeedsTheWeb) {
    Argv argv({"--input", "--fps", "30"});
    Options o;
    StderrCapture capture;
    EXPECT_FALSE(parse(argv.argc(), argv.argv(), o));
    capture.stop();
    EXPECT_EQ(capture.text(), "--input needs --web\n");
}

TEST(Options, UnknownOptionNamedAsTyped) {
    for (const char* bad :
         {"--bogus", "--port=1", "-port", "--PORT", "30", "-h", "--HELP", "--version=1", "-help", "-?"}) {
        std::vector<std::string> args = {"--list", bad, "--fps", "5"};
        if (std::string(bad) == "30") args = {"--port", "--fps", "30"};
        Argv argv(args);
        Options o;
        StderrCapture capture;
        EXPECT_FALSE(parse(argv.argc(), argv.argv(), o));
        capture.stop();
        // The habits of other programs for the usage are shown the way to it.
        const bool habit = bad[0] == '-' && (bad[1] == 'h' || bad[1] == '?');
        EXPECT_EQ(capture.text(), std::string("unknown option ") + bad +
                                      (habit ? ": for the usage, run vym-sender --help" : "") + "\n");
    }
}

TEST(Options, VirtualMonitorSize) {
    struct SizeCase {
        const char* text;
        int width;  // 0: refused
        int height;
    };
    const SizeCase cases[] = {
        {"2560x1600", 2560, 1600}, {"320x320", 320, 320},   {"8192x8192", 8192, 8192},
        {"1280x800", 1280, 800},   {"0320x0800", 320, 800}, {"318x800", 0, 0},
        {"1280x8194", 0, 0},       {"1281x800", 0, 0},      {"1280x801", 0, 0},
        {"1280X800", 0, 0},        {"1280x", 0, 0},         {"x800", 0, 0},
        {"1280x800x2", 0, 0},      {" 1280x800", 0, 0},     {"+1280x800", 0, 0},
        {"1280x-800", 0, 0},       {"1280*800", 0, 0},      {"", 0, 0},
        {"99999999999x800", 0, 0}, {"1280x800 ", 0, 0},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.text);
        Argv argv({"--list", "--virtual", c.text, "--fps", "5"});
        Options o;
        StderrCapture capture;
        bool ok = parse(argv.argc(), argv.argv(), o);
        capture.stop();
        EXPECT_EQ(ok, c.width != 0);
        EXPECT_EQ(o.virtualWidth, c.width);
        EXPECT_EQ(o.virtualHeight, c.height);
        EXPECT_EQ(capture.text(), ok ? std::string()
                                     : std::string("bad virtual monitor size ") + c.text +
                                           ": give WIDTHxHEIGHT with even sides from 320 to 8192\n");
    }
    // At the end of the line the size is missing, which is said so; a
    // control character is named escaped.
    for (const auto& [args, line] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--virtual"}, "--virtual needs a monitor size: give WIDTHxHEIGHT with even sides from 320 to 8192\n"},
             {{"--virtual", "12\x1b"},
              "bad virtual monitor size 12\\x1b: give WIDTHxHEIGHT with even sides from 320 to 8192\n"}}) {
        Argv argv(args);
        Options o;
        StderrCapture capture;
        EXPECT_FALSE(parse(argv.argc(), argv.argv(), o));
        capture.stop();
        EXPECT_EQ(capture.text(), line);
    }
}

TEST(Options, DeviceIsUtf8ConvertedToWide) {
    Argv argv({"--device",
               "\xC3\x9C"
               "ber-\xE2\x82\xAC-\xF0\x9F\x98\x80"});
    Options o;
    ASSERT_TRUE(parse(argv.argc(), argv.argv(), o));
    EXPECT_EQ(o.device, std::wstring(L"\u00DCber-\u20AC-\U0001F600"));

    // Converted with flags 0, an ill-formed byte becomes U+FFFD rather than
    // failing the conversion.
    Argv invalid({"--device", "ab\xC3"});
    Options p;
    p.device = L"old";
    ASSERT_TRUE(parse(invalid.argc(), invalid.argv(), p));
    EXPECT_EQ(p.device, L"ab\uFFFD");
}

TEST(Options, NoArgumentVectorAtAll) {
    Options o;
    char* none[] = {nullptr};
    EXPECT_TRUE(parse(0, none, o));
    EXPECT_TRUE(parse(1, none, o));
    EXPECT_TRUE(same(o, Options{}));
}

}  // namespace
