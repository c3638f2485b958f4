// The shipped program in list mode on a real Xvfb: what it reports of the
// encoders it settles on.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "link_support.h"
#include "platform/kernel.h"
#include "platform/mf_registry.h"
#include "x_server_fixture.h"

// Handed to posix_spawn, so the child runs with this process's environment.
extern char** environ;

namespace {

struct ChildRun {
    // Stays -1 when the pipe or the spawn fails and when the child is ended by a signal, so such a
    // run matches no expected exit code.
    int exitCode = -1;
    std::vector<std::string> lines;
};

// Runs vym-sender with `args` to its end (at most 30 s) and collects what it
// wrote to standard error.
ChildRun runSender(const std::vector<std::string>& args) {
    ChildRun run;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, standard error becomes the write end and both original descriptors are closed.
    // Descriptor 2 is then the child's only hold on the pipe, and the pipe ends when the child
    // does.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    std::string program = std::string(VYM_BINARY_DIR) + "/vym-sender";
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    // The pointers lead into the strings of `all`, which must not change until the spawn is done.
    // The list ends with a null pointer, as argv requires.
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write end: while it is open, read never reports the end of the
    // pipe and the loop would run to its deadline.
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        return run;
    }
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // A child that overruns is killed. The waitpid below still collects it, and WIFEXITED is
        // then false, so exitCode stays -1.
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        pollfd p{pipeEnds[0], POLLIN, 0};
        // A timeout or an interrupted poll goes back to the deadline check and does not end the
        // run.
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[4096];
        ssize_t n = read(pipeEnds[0], buffer, sizeof(buffer));
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipeEnds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    // A final newline adds no empty line, and a last line without one is kept: "a\nb" gives "a"
    // (start moves to 2), then "b" with end set to the size 3, and start 4 ends the loop.
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        run.lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return run;
}

// Compares whole lines, leading blanks included, so a longer line that merely contains the text
// does not count.
bool contains(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
        if (l == line) return true;
    return false;
}

class EncoderChoiceProcess : public OnXvfb<1280, 720> {
protected:
    void SetUp() override {
        OnXvfb::SetUp();
        if (!server) return;
        server->becomeDisplay();
    }
};

TEST_F(EncoderChoiceProcess, ListModeSettlesOnTheFirstSoftwareEncoder) {
    // The first software encoder the layer registers is the synchronous x264
    // transform; the child process lists the same registry.
    std::wstring first;
    for (const auto& entry : platform::mf::registeredTransforms())
        if (entry.kind == MFT_ENUM_FLAG_SYNCMFT) {
            first = entry.friendlyName;
            break;
        }
    if (first.empty()) GTEST_SKIP() << "no software encoder transform is built in";
    char name[256] = {};
    // The length -1 converts up to and including the terminating null, so `name` can be used as a
    // C string.
    WideCharToMultiByte(CP_UTF8, 0, first.c_str(), -1, name, sizeof(name), nullptr, nullptr);

    ChildRun run = runSender({"--list", "--software", "--device", "screen"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(contains(run.lines, "trying encoder #0"));
    EXPECT_TRUE(contains(run.lines, "  rate control: quality 85"));
    EXPECT_TRUE(contains(run.lines, "using encoder #0: " + std::string(name) + " (synchronous)"));
    EXPECT_FALSE(run.lines.empty());
    // Being last matters as well as being present: in list mode nothing may follow the chosen
    // encoder on standard error.
    EXPECT_EQ(run.lines.back(), "using encoder #0: " + std::string(name) + " (synchronous)");
}

TEST_F(EncoderChoiceProcess, TheFinestQualitiesStartTheEncoder) {
    // The top of the quality range, with `--mft 0` pinning the first candidate, so that a failure
    // to start cannot be hidden by falling back to another encoder.
    for (const char* quality : {"97", "98", "99", "100"}) {
        SCOPED_TRACE(quality);
        ChildRun run = runSender({"--list", "--software", "--device", "screen", "--mft", "0", "--quality", quality});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(contains(run.lines, std::string("  rate control: quality ") + quality));
        ASSERT_FALSE(run.lines.empty());
        // rfind with position 0 can match at the start only, which makes this a "starts with"
        // test; the encoder's name is left open.
        EXPECT_EQ(run.lines.back().rfind("using encoder #0: ", 0), 0u) << run.lines.back();
    }
}

TEST_F(EncoderChoiceProcess, AnEncoderNumberBeyondTheListSaysSoAndExitsThree) {
    // Counted in this process, and it equals the child's number because `--software` makes the
    // built-in software encoders candidates too.
    const std::size_t count = platform::mf::registeredTransforms().size();
    ChildRun run =
        runSender({"--software", "--device", "screen", "--mft", "99", "--port", std::to_string(linktest::freePort())});
    EXPECT_EQ(run.exitCode, 3);
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.back(), "no encoder #99 (there are " + std::to_string(count) + ")");
    EXPECT_FALSE(contains(run.lines, "trying encoder #0"));
}

TEST_F(EncoderChoiceProcess, ListModeWithoutSoftwareFindsNoHardwareEncoder) {
    ChildRun run = runSender({"--list", "--device", "screen"});
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_FALSE(run.lines.empty());
    // The zero status says that the enumeration itself succeeded and was merely empty; list mode
    // still exits with 0.
    EXPECT_EQ(run.lines.back(), "no H.264 encoder found (0x00000000)");
    EXPECT_FALSE(contains(run.lines, "trying encoder #0"));
}

}  // namespace
