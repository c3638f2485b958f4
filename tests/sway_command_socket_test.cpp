// The tablet's monitor on sway, made through a command socket that the test
// serves itself (FakeSwaySocket): a compositor that trickles its answer,
// sends one too large, or never answers holds no exchange longer than its
// deadline, and a request to stop ends the wait; one that sends numbers
// out of range is refused.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "fake_sway_socket.h"
#include "platform/linux/wayland/sway_ipc.h"
#include "platform/linux/wayland/sway_virtual_output.h"
#include "sender_process.h"
#include "test_support.h"
#include "wayland_compositor.h"

namespace {

using Answer = FakeSwaySocket::Answer;
using platform::wl::SwayIpc;

constexpr std::uint32_t kRunCommand = SwayIpc::runCommand;
constexpr std::uint32_t kGetOutputs = SwayIpc::getOutputs;

// sway as the tablet's monitor finds it: one output, and a second once
// create_output has come. `outputs` answers the first get_outputs.
class DesktopScript {
public:
    explicit DesktopScript(Answer outputs) : first_(std::move(outputs)) {}
    Answer operator()(std::uint32_t type, const std::string& payload) {
        if (type == kRunCommand) {
            if (payload == "create_output") made_ = true;
            return Answer::whole(FakeSwaySocket::commandsDone());
        }
        if (type != kGetOutputs) return Answer::whole("[]");
        if (asked_++ == 0) return first_;
        return Answer::whole(made_ ? R"([{"name": "HEADLESS-1", "make": "headless", "active": true,
                                           "rect": {"x": 0, "y": 0, "width": 640, "height": 480}},
                                          {"name": "HEADLESS-2", "make": "headless", "active": true,
                                           "rect": {"x": 0, "y": 0, "width": 1920, "height": 1080}}])"
                                   : FakeSwaySocket::oneOutput());
    }

private:
    Answer first_;
    int asked_ = 0;
    bool made_ = false;
};

// Points the layer's sway socket and state directory at the test's own.
class SwayCommandSocket : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vym-state-XXXXXX";
        state_ = mkdtemp(pattern);
        setenv("XDG_STATE_HOME", state_.c_str(), 1);
        setenv("WAYLAND_DISPLAY", "fake-wayland", 1);
    }
    void TearDown() override {
        unsetenv("SWAYSOCK");
        std::error_code ignored;
        std::filesystem::remove_all(state_, ignored);
    }
    // Makes the tablet's monitor through `sway`; the reason when it fails.
    bool add(const FakeSwaySocket& sway, std::string& reason) {
        setenv("SWAYSOCK", sway.path().c_str(), 1);
        platform::wl::SwayVirtualOutput output;
        VirtualMonitor monitor;
        const bool made = output.add(640, 400, monitor, reason);
        made_ = output.name();
        return made;
    }
    std::string made_;
    std::string state_;
};

TEST_F(SwayCommandSocket, AWholeAnswerMakesTheMonitor) {
    FakeSwaySocket sway(DesktopScript(Answer::whole(FakeSwaySocket::oneOutput())));
    std::string reason;
    ASSERT_TRUE(add(sway, reason)) << reason;
    EXPECT_EQ(made_, "HEADLESS-2");
    const std::vector<std::string> messages = sway.messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "0 output \"HEADLESS-2\" enable mode 640x400 position 640 0");
}

// The note of the output in use is a state file like the portal's token: a
// link that someone left at its name is replaced, never written through.
TEST_F(SwayCommandSocket, TheOutputsNoteIsNeverWrittenThroughALinkAtItsName) {
    const std::string directory = state_ + "/vym-sender";
    ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
    const std::string victim = state_ + "/victim";
    {
        FILE* f = std::fopen(victim.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("keep\n", f);
        std::fclose(f);
    }
    ASSERT_EQ(symlink(victim.c_str(), (directory + "/sway-virtual-output").c_str()), 0);
    FakeSwaySocket sway(DesktopScript(Answer::whole(FakeSwaySocket::oneOutput())));
    std::string reason;
    ASSERT_TRUE(add(sway, reason)) << reason;
    char kept[16] = {};
    FILE* f = std::fopen(victim.c_str(), "r");
    ASSERT_NE(f, nullptr);
    const std::size_t got = std::fread(kept, 1, sizeof(kept) - 1, f);
    std::fclose(f);
    EXPECT_EQ(std::string(kept, got), "keep\n");
}

TEST_F(SwayCommandSocket, AnAnswerNotWholeWithinItsDeadlineOrTooLargeEndsTheExchange) {
    // Each byte of the trickled answer comes well within any wait for one
    // byte; the whole of it takes some two seconds.
    const std::string large = "[" + std::string(platform::wl::kSwayAnswerMax - 2, ' ') + "]";
    struct Row {
        const char* what;
        Answer first;
        std::string reason;
    } rows[] = {
        {"trickled", Answer::trickled(FakeSwaySocket::oneOutput(), 10), "the compositor fake-wayland does not answer"},
        {"never sent", Answer::never(), "the compositor fake-wayland does not answer"},
        {"too large", Answer::whole(large + " "),
         "the compositor fake-wayland sent an answer of 1048577 bytes, more than the 1048576 read"},
        {"announced too large", Answer::whole("[]", 0xFFFFFFFFu),
         "the compositor fake-wayland sent an answer of 4294967295 bytes, more than the 1048576 read"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        FakeSwaySocket sway(DesktopScript(row.first));
        std::string reason;
        EXPECT_FALSE(add(sway, reason));
        EXPECT_EQ(reason, row.reason);
        // Nothing more goes over a connection whose answer is in doubt: a
        // late one would be taken for the next message's.
        EXPECT_EQ(sway.messages().size(), 1u);
        EXPECT_EQ(made_, "");
    }
}

TEST_F(SwayCommandSocket, ACompositorSilentAtTheEndLeavesTheMonitorWithOneLine) {
    // Everything is answered until the monitor is made; then nothing is.
    bool made = false;
    DesktopScript desktop(Answer::whole(FakeSwaySocket::oneOutput()));
    FakeSwaySocket sway([&](std::uint32_t type, const std::string& payload) {
        if (made) return Answer::never();
        made = payload.find(" enable mode ") != std::string::npos;
        return desktop(type, payload);
    });
    setenv("SWAYSOCK", sway.path().c_str(), 1);
    platform::wl::SwayVirtualOutput output;
    VirtualMonitor monitor;
    std::string reason;
    ASSERT_TRUE(output.add(640, 400, monitor, reason)) << reason;
    const std::size_t before = sway.messages().size();
    StderrCapture capture;
    output.remove();
    EXPECT_EQ(capture.text(), "the compositor fake-wayland does not answer\n");
    // The output stays for the next start; nothing follows the unanswered list.
    EXPECT_EQ(sway.messages().size(), before + 1);
    EXPECT_EQ(sway.messages().back(), "3 ");
}

TEST_F(SwayCommandSocket, AnOutputListWithNumbersOutOfRangeIsRefused) {
    const char* position = "the compositor fake-wayland sent an output position out of range";
    const char* size = "the compositor fake-wayland sent an output size out of range";
    struct Row {
        const char* rect;
        const char* reason;
    } rows[] = {
        {R"({"x": 2147483647, "y": 0, "width": 640, "height": 480})", position},
        {R"({"x": 2147483000, "y": 0, "width": 640, "height": 480})", position},
        {R"({"x": 1e999, "y": 0, "width": 640, "height": 480})", position},
        {R"({"x": 0, "y": -1e999, "width": 640, "height": 480})", position},
        {R"({"x": 0, "y": 0, "width": 4294967296, "height": 480})", size},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rect);
        FakeSwaySocket sway(DesktopScript(Answer::whole(
            std::string(R"([{"name": "HEADLESS-1", "make": "headless", "active": true, "rect": )") + row.rect + "}]")));
        std::string reason;
        EXPECT_FALSE(add(sway, reason));
        EXPECT_EQ(reason, row.reason);
        EXPECT_EQ(sway.messages(), std::vector<std::string>{"3 "});
    }
}

// The shipped program on a real sway whose command socket is the test's.
class SwayCommandSocketProgram : public SwayCommandSocket {
protected:
    void SetUp() override {
        SwayCommandSocket::SetUp();
        compositor = Sway::start(640, 480);
        if (!compositor) GTEST_SKIP() << Sway::missing();
        setenv("WAYLAND_DISPLAY", compositor->socket().c_str(), 1);
        unsetenv("DISPLAY");
    }
    std::unique_ptr<Sway> compositor;
};

TEST_F(SwayCommandSocketProgram, ACompositorThatDoesNotAnswerEndsTheStartWithExitTwo) {
    FakeSwaySocket sway{DesktopScript(Answer::never())};
    setenv("SWAYSOCK", sway.path().c_str(), 1);
    SenderProcess sender({"--virtual", "640x400", "--software"});
    ASSERT_TRUE(sender.endsWithin(30));
    EXPECT_EQ(sender.exitCode(), 2);
    sender.waitFor("(the end of the log)", 5);
    ASSERT_FALSE(sender.lines().empty());
    EXPECT_EQ(sender.lines().back(), "virtual monitors are not available on this desktop (the compositor " +
                                         compositor->socket() + " does not answer)")
        << joined(sender.lines());
}

TEST_F(SwayCommandSocketProgram, ACompositorThatTakesNoConnectionEndsTheStartWithExitTwo) {
    // A socket that accepts nothing, its backlog filled by one connection
    // that waits: the next connect would block for as long.
    char pattern[] = "/tmp/vym-full-backlog-XXXXXX";
    const std::string directory = mkdtemp(pattern);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s/ipc.sock", directory.c_str());
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    const int waiting = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ASSERT_EQ(::connect(waiting, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    const int refused = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ASSERT_NE(::connect(refused, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(errno, EAGAIN);

    setenv("SWAYSOCK", address.sun_path, 1);
    SenderProcess sender({"--virtual", "640x400", "--software"});
    const bool ended = sender.endsWithin(30);
    for (int fd : {refused, waiting, listener}) ::close(fd);
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
    ASSERT_TRUE(ended);
    EXPECT_EQ(sender.exitCode(), 2);
    sender.waitFor("(the end of the log)", 5);
    ASSERT_FALSE(sender.lines().empty());
    EXPECT_EQ(sender.lines().back(), "virtual monitors are not available on this desktop (the compositor " +
                                         compositor->socket() + " does not answer)")
        << joined(sender.lines());
}

// sway itself takes an output position up to INT_MAX and lists it so.
TEST_F(SwayCommandSocketProgram, ARealSwayWithAnOutputFarOutIsRefused) {
    ASSERT_TRUE(compositor->command("create_output"));
    ASSERT_TRUE(compositor->command("output HEADLESS-2 mode 800x600 position 2147483000 0"));
    for (const std::string& variable : compositor->environment()) {
        const std::size_t equals = variable.find('=');
        setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
    }
    SenderProcess sender({"--virtual", "640x400", "--software"});
    ASSERT_TRUE(sender.endsWithin(30));
    EXPECT_EQ(sender.exitCode(), 2);
    sender.waitFor("(the end of the log)", 5);
    ASSERT_FALSE(sender.lines().empty());
    EXPECT_EQ(sender.lines().back(), "virtual monitors are not available on this desktop (the compositor " +
                                         compositor->socket() + " sent an output position out of range)")
        << joined(sender.lines());
}

TEST_F(SwayCommandSocketProgram, SigintOrSigtermEndsTheWaitForTheCompositor) {
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        FakeSwaySocket sway{DesktopScript(Answer::never())};
        setenv("SWAYSOCK", sway.path().c_str(), 1);
        SenderProcess sender({"--virtual", "640x400", "--software"});
        ASSERT_TRUE(sway.waitForMessages(1, 30000));
        sender.signal(signal);
        ASSERT_TRUE(sender.endsWithin(30));
        EXPECT_EQ(sender.exitCode(), 0);
        sender.waitFor("(the end of the log)", 5);
        EXPECT_EQ(joined(sender.lines()), "stopped before a tablet came\n");
    }
}

}  // namespace
