// Helpers of the launcher tests, which run Debian's real adb: a private adb
// server, vym-launch as a child whose output is read line by line, a painter
// that keeps the screen changing, and the check that what reached the
// device stand-in decodes.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "adb_device.h"
#include "link_support.h"
#include "x_server.h"

namespace launchtest {

inline std::string binary(const std::string& relative) { return std::string(VYM_BINARY_DIR) + "/" + relative; }
inline std::string launcherProgram() { return binary("tools/launcher/vym-launch"); }
inline bool adbInstalled() { return ::access("/usr/bin/adb", X_OK) == 0; }

// A child process whose standard output and error are one pipe read line by
// line; killed by its PID when still running at the end.
class LoggedProcess {
public:
    explicit LoggedProcess(std::vector<std::string> args);
    ~LoggedProcess();
    LoggedProcess(const LoggedProcess&) = delete;
    LoggedProcess& operator=(const LoggedProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Not yet seen to end.
    bool running() const { return pid_ > 0 && !reaped_; }
    // Reads until a line containing `text` comes, `times` times in all since
    // the start (true), or the output ends or `seconds` pass (false).
    bool waitFor(const std::string& text, int seconds, int times = 1);
    int count(const std::string& text) const;
    std::string log() const;
    // Waits at most `seconds` for the end; its exit code, or -1.
    int exitCode(int seconds);

private:
    bool readSome(int ms);
    pid_t pid_ = -1;
    int output_ = -1;
    bool reaped_ = false;
    int code_ = -1;
    std::string pending_;
    std::vector<std::string> lines_;
};

// An adb server of the test's own on a free port, with a HOME of its own for
// its key, started in the foreground so the test holds its PID. The adb
// commands of this process and its children reach it through
// ANDROID_ADB_SERVER_PORT.
class AdbServer {
public:
    AdbServer();
    ~AdbServer();
    bool running() const { return pid_ > 0; }
    int port() const { return port_; }
    // `adb connect SERIAL`; true when adb says it is connected.
    bool connect(const std::string& serial) const;
    bool disconnect(const std::string& serial) const;
    // Ends it at once, as a crash would.
    void kill();

private:
    linktest::TempDir home_;
    int port_ = 0;
    pid_t pid_ = -1;
};

// Keeps the screen changing, so the sender has pictures to send: rectangles
// of changing colours, each frame all over the screen.
class ScreenPainter {
public:
    // Paints the part of the screen from `left` across `width`.
    ScreenPainter(const std::string& display, int width, int height, int left = 0);
    ~ScreenPainter();

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The processes whose parent is `pid`.
std::set<pid_t> childrenOf(pid_t pid);

// Pictures of the sender's stream that decode, of what the stream has
// brought so far.
int decodablePictures(AdbDeviceStandIn& device, std::uint32_t stream);

// The launcher, the adb server, Xvfb and the device stand-in together, the
// device connected to the server.
struct Rig {
    std::unique_ptr<XServer> x;
    std::unique_ptr<AdbServer> adb;
    std::unique_ptr<AdbDeviceStandIn> device;
    std::unique_ptr<ScreenPainter> painter;
    std::unique_ptr<LoggedProcess> launcher;
    int port = 0;
    // Reverse forward requests the device refuses before it takes one.
    int refusedReverses = 0;
    // The adb the launcher is told to use (--adb); empty: the one on PATH.
    std::string adbProgram;
    // Xorg with the dummy driver (1920 × 1080, a screen that can grow)
    // instead of Xvfb; the painter then paints where the tablet's monitor
    // appears, right of it.
    bool xorg = false;
    // Whether the device is connected to the adb server at the start.
    bool connectDevice = true;
    // Whether the painter keeps the screen changing.
    bool paint = true;

    // Empty when all is up; otherwise what is missing.
    std::string start(const std::string& sender, std::vector<std::string> extra = {});
    std::string deviceSide() const { return "tcp:" + std::to_string(port); }
    // The next sender is ready (its `n`th ready line), a stream is opened
    // and the host answers it.
    std::uint32_t openWhenReady(int n);
};

}  // namespace launchtest
