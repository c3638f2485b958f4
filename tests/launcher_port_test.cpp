// Nobody else gets the tablet's connection: with Debian's real adb, which
// connects a reverse forward to 127.0.0.1 and, when that is refused, to
// [::1], a program of another user that keeps trying to listen on the port
// on either address never gets a connection, while a tablet is served,
// after it left, or after the sender was killed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "launcher_support.h"

namespace {

using launchtest::Rig;

// A child process that, as user nobody, tries every millisecond to listen
// on 127.0.0.1:PORT and [::1]:PORT, with every sharing option Linux has,
// and writes one byte to a pipe for each connection it gets.
class Intruder {
public:
    explicit Intruder(int port) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            run(port, fds[1]);
        }
        ::close(fds[1]);
        report_ = fds[0];
        ::fcntl(report_, F_SETFL, O_NONBLOCK);
    }
    ~Intruder() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (report_ >= 0) ::close(report_);
    }
    bool running() const { return pid_ > 0; }
    int connections() {
        char bytes[64];
        ssize_t n;
        while ((n = ::read(report_, bytes, sizeof(bytes))) > 0) got_ += static_cast<int>(n);
        return got_;
    }

private:
    [[noreturn]] static void run(int port, int report) {
        // Another user's program; as root the test can be one.
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        int listeners[2] = {-1, -1};
        for (;;) {
            for (int i = 0; i < 2; ++i) {
                if (listeners[i] < 0) listeners[i] = tryToListen(i == 0 ? AF_INET : AF_INET6, port);
            }
            pollfd waits[2] = {{listeners[0], POLLIN, 0}, {listeners[1], POLLIN, 0}};
            if (::poll(waits, 2, 1) > 0) {
                for (const pollfd& w : waits) {
                    if (w.fd < 0 || !(w.revents & POLLIN)) continue;
                    const int c = ::accept(w.fd, nullptr, nullptr);
                    if (c < 0) continue;
                    ::close(c);
                    const char byte = 1;
                    if (::write(report, &byte, 1) != 1) ::_exit(4);
                }
            }
        }
    }

    static int tryToListen(int family, int port) { return linktest::plainListener(family, port, true); }

    pid_t pid_ = -1;
    int report_ = -1;
    int got_ = 0;
};

// Opens streams one after another as a tablet's app does when it tries
// again, for `tries` times: each is refused or served, and a served one is
// closed at once.
void openRepeatedly(Rig& rig, int tries) {
    for (int i = 0; i < tries; ++i) {
        const std::uint32_t stream = rig.device->openReversed(rig.deviceSide());
        if (stream == 0) continue;
        rig.device->waitOpened(stream, 5);
        rig.device->close(stream);
    }
}

TEST(LauncherPort, AnotherUsersListenerNeverGetsTheTabletsConnection) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to run a program as another user";
    Rig rig;
    const std::string missing = rig.start(launchtest::binary("vym-sender"));
    if (!missing.empty()) GTEST_SKIP() << missing;
    // Once the launcher holds the port (one that finds it taken says so and
    // stops).
    ASSERT_TRUE(rig.launcher->waitFor("vym-launch: port", 20)) << rig.launcher->log();
    Intruder intruder(rig.port);
    ASSERT_TRUE(intruder.running());

    // While a tablet is served, further connections reach the sender, which
    // turns them away.
    const std::uint32_t first = rig.openWhenReady(1);
    ASSERT_NE(first, 0u) << rig.launcher->log();
    ASSERT_TRUE(rig.launcher->waitFor("a tablet is connected", 20)) << rig.launcher->log();
    // (The forwarder may answer such a stream with its close before or
    // after its open, so only the sender's line tells that one came.)
    openRepeatedly(rig, 5);
    EXPECT_TRUE(rig.launcher->waitFor("refused a second connection while a tablet is served", 10))
        << rig.launcher->log();
    EXPECT_EQ(intruder.connections(), 0);

    // The tablet leaves and its app tries again at once, while one sender
    // ends and the next starts.
    rig.device->close(first);
    openRepeatedly(rig, 20);
    EXPECT_EQ(intruder.connections(), 0);

    // The sender is killed while it serves; the launcher starts the next
    // one a second later, and the app keeps trying meanwhile.
    const int connections = rig.launcher->count("a tablet is connected");
    std::uint32_t served = 0;
    for (int tries = 0; tries < 50 && served == 0; ++tries) {
        served = rig.device->openReversed(rig.deviceSide());
        if (served != 0 && !rig.device->waitOpened(served, 5)) {
            rig.device->close(served);
            served = 0;
            ::usleep(100'000);
        }
    }
    ASSERT_NE(served, 0u) << rig.launcher->log();
    ASSERT_TRUE(rig.launcher->waitFor("a tablet is connected", 20, connections + 1)) << rig.launcher->log();
    pid_t sender = 0;
    for (pid_t child : launchtest::childrenOf(rig.launcher->pid())) {
        std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
        std::string name;
        if (std::getline(comm, name) && name == "vym-sender") sender = child;
    }
    ASSERT_GT(sender, 0) << rig.launcher->log();
    ::kill(sender, SIGKILL);
    rig.device->close(served);
    openRepeatedly(rig, 20);
    EXPECT_EQ(intruder.connections(), 0) << rig.launcher->log();
}

}  // namespace
