// The whole pipeline as real processes: vym-sender on a real X server, and
// the stream receiver run under the forwarder's name ("adb"), connected over
// real loopback. The receiver decodes with libavcodec and saves the last
// picture as a PNG, which the tests read back.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace e2e {

inline std::int64_t monotonicUs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

inline std::string senderPath() { return std::string(VYM_BINARY_DIR) + "/vym-sender"; }
inline std::string receiverPath() { return std::string(VYM_BINARY_DIR) + "/tools/receiver/vym-receiver"; }

// A loopback port nobody listens on right now.
inline int freePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t len = sizeof(a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);) lines.push_back(line);
    return lines;
}

// A child process with DISPLAY set (or, for a Wayland compositor, what
// `extraEnv` sets), its output going to files. The window-system variables
// of the test's own session are never passed on.
class Child {
public:
    Child(const std::vector<std::string>& args, const std::string& display, const std::string& out,
          const std::string& err, const std::vector<std::string>& extraEnv = {}) {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            std::string var(*e);
            if (var.rfind("DISPLAY=", 0) != 0 && var.rfind("VYM_PROBE=", 0) != 0 &&
                var.rfind("WAYLAND_DISPLAY=", 0) != 0)
                env.push_back(var);
        }
        if (!display.empty()) env.push_back("DISPLAY=" + display);
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> argv, envp;
        std::vector<std::string> a = args;
        for (auto& s : a) argv.push_back(s.data());
        argv.push_back(nullptr);
        for (auto& s : env) envp.push_back(s.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() { stop(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool running() {
        if (pid_ <= 0) return false;
        int status = 0;
        pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            finish(status);
            return false;
        }
        return true;
    }
    // Exit code once the process has ended within `ms`; -1 if it has not
    // (it is then still running), -2 if it died of a signal.
    int waitMs(int ms) {
        std::int64_t end = monotonicUs() + static_cast<std::int64_t>(ms) * 1000;
        while (running()) {
            if (monotonicUs() >= end) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return code_;
    }
    void stop() {
        if (running()) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            waitpid(pid_, &status, 0);
            finish(status);
        }
    }
    int code() const { return code_; }
    pid_t pid() const { return pid_; }
    void signal(int number) {
        if (running()) ::kill(pid_, number);
    }

private:
    void finish(int status) {
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        pid_ = -1;
    }
    pid_t pid_ = -1;
    int code_ = -1;
};

// An RGB picture read from a PNG file.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    bool load(const std::string& path) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return false;
        image.format = PNG_FORMAT_RGB;
        rgb.resize(PNG_IMAGE_SIZE(image));
        if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) return false;
        width = static_cast<int>(image.width);
        height = static_cast<int>(image.height);
        return true;
    }
    std::uint32_t at(int x, int y) const {
        const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
        return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
    }
};

// Largest difference of one channel between two 0xRRGGBB colours.
inline int colourDistance(std::uint32_t a, std::uint32_t b) {
    int worst = 0;
    for (int shift : {16, 8, 0}) {
        int d = std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
        if (d > worst) worst = d;
    }
    return worst;
}

// The first monitor's name as RandR lists it (what --device takes).
inline std::string firstMonitor(const std::string& display) {
    std::string command = "DISPLAY=" + display + " xrandr --listmonitors 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return "";
    char line[512];
    std::string name;
    int n = 0;
    while (std::fgets(line, sizeof(line), p) != nullptr) {
        if (++n != 2) continue;
        std::string l(line);
        while (!l.empty() && (l.back() == '\n' || l.back() == ' ')) l.pop_back();
        name = l.substr(l.find_last_of(' ') + 1);
    }
    pclose(p);
    return name;
}

// Sender and receiver on one display, each with its log files in a
// directory of their own.
class Pipeline {
public:
    explicit Pipeline(std::string display) : display_(std::move(display)) {
        char pattern[] = "/tmp/vym-e2e-XXXXXX";
        dir_ = mkdtemp(pattern);
        port_ = freePort();
    }
    // On a Wayland compositor: its environment for the sender, and the
    // output to capture.
    Pipeline(std::vector<std::string> senderEnv, std::string device) : Pipeline(std::string()) {
        senderEnv_ = std::move(senderEnv);
        device_ = std::move(device);
    }
    ~Pipeline() {
        receiver_.reset();
        sender_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    void startSender(std::vector<std::string> extra = {}) {
        std::string device = device_.empty() ? firstMonitor(display_) : device_;
        std::vector<std::string> args = {senderPath(), "--software", "--device",
                                         device,       "--port",     std::to_string(port_)};
        args.insert(args.end(), extra.begin(), extra.end());
        sender_ = std::make_unique<Child>(args, display_, dir_ + "/sender.out", dir_ + "/sender.log", senderEnv_);
    }
    // The receiver under the forwarder's name: a copy, since the sender
    // looks at the executable behind /proc/PID/exe.
    void startReceiver(std::vector<std::string> extra) {
        std::filesystem::copy_file(receiverPath(), dir_ + "/adb", std::filesystem::copy_options::overwrite_existing);
        std::vector<std::string> args = {
            dir_ + "/adb", "--port", std::to_string(port_), "--png", pngPath(), "--verbose", "--wait", "30"};
        args.insert(args.end(), extra.begin(), extra.end());
        receiver_ = std::make_unique<Child>(args, display_, dir_ + "/receiver.out", dir_ + "/receiver.err");
    }
    // Waits for the sender's line (or one that begins with `line` when
    // `prefix`), or until it ends; false on time-out.
    bool waitForSenderLine(const std::string& line, int ms, bool prefix = false) {
        std::int64_t end = monotonicUs() + static_cast<std::int64_t>(ms) * 1000;
        for (;;) {
            for (const std::string& l : linesOf(senderLog()))
                if (l == line || (prefix && l.rfind(line, 0) == 0)) return true;
            if (!sender_->running() || monotonicUs() >= end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // Waits until the receiver has decoded `count` pictures; false when
    // either side ended first or on time-out.
    bool waitForPictures(std::size_t count, int ms) {
        std::int64_t end = monotonicUs() + static_cast<std::int64_t>(ms) * 1000;
        while (monotonicUs() < end) {
            if (pictureTimes().size() >= count) return true;
            if (!receiver_->running() || !sender_->running()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // Decoded-picture times (CLOCK_MONOTONIC microseconds) the receiver reported.
    std::vector<std::int64_t> pictureTimes() const {
        std::vector<std::int64_t> times;
        for (const std::string& l : linesOf(receiverOut())) {
            long long us = 0;
            int n = 0;
            size_t bytes = 0;
            if (std::sscanf(l.c_str(), "picture %d bytes %zu decoded_us %lld", &n, &bytes, &us) == 3)
                times.push_back(us);
        }
        return times;
    }
    // A value from the receiver's summary line ("summary pictures=... ").
    double summary(const std::string& key) const {
        for (const std::string& l : linesOf(receiverOut())) {
            if (l.rfind("summary pictures=", 0) != 0) continue;
            size_t at = l.find(" " + key + "=");
            if (at == std::string::npos && l.rfind("summary " + key + "=", 0) == 0) at = 7;
            if (at == std::string::npos) return -1;
            return std::atof(l.c_str() + at + key.size() + 2);
        }
        return -1;
    }

    Child& sender() { return *sender_; }
    Child& receiver() { return *receiver_; }
    std::string senderLog() const { return readFile(dir_ + "/sender.log"); }
    std::string receiverOut() const { return readFile(dir_ + "/receiver.out") + readFile(dir_ + "/receiver.err"); }
    std::string pngPath() const { return dir_ + "/last.png"; }
    // What to print when an expectation fails.
    std::string logs() const { return "--- sender:\n" + senderLog() + "--- receiver:\n" + receiverOut(); }

private:
    std::string display_;
    std::vector<std::string> senderEnv_;
    std::string device_;
    std::string dir_;
    int port_ = 0;
    std::unique_ptr<Child> sender_;
    std::unique_ptr<Child> receiver_;
};

}  // namespace e2e
