// vym-sender as a child process whose standard error is a pipe that the
// test reads line by line.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

// vym-sender as a child process whose log is read line by line, or, with
// `readLog` false, goes into a pipe that nobody reads: a launcher that has
// closed its end. Either way it starts as a launcher starts it, with the
// default action for SIGPIPE.
class SenderProcess {
public:
    // `program` is vym-sender unless a test names another build of it.
    explicit SenderProcess(std::vector<std::string> args, bool readLog = true, std::string program = {}) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return;
        if (!readLog) {
            ::close(ends[0]);
            ends[0] = -1;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], 2);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        if (program.empty()) program = std::string(VYM_BINARY_DIR) + "/vym-sender";
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), environ) != 0) pid_ = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
        log_ = ends[0];
    }
    ~SenderProcess() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            exitCode();
        }
        if (log_ >= 0) ::close(log_);
    }
    // Reads log lines until `line` comes (true) or the log ends or
    // `seconds` pass (false). Every line read is kept in lines().
    bool waitFor(const std::string& line, int seconds) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            size_t end;
            while ((end = pending_.find('\n')) != std::string::npos) {
                lines_.push_back(pending_.substr(0, end));
                pending_.erase(0, end + 1);
                if (lines_.back() == line) return true;
            }
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{log_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buffer[4096];
            ssize_t n = ::read(log_, buffer, sizeof(buffer));
            if (n <= 0) return false;
            pending_.append(buffer, static_cast<size_t>(n));
        }
    }
    const std::vector<std::string>& lines() const { return lines_; }
    void signal(int number) {
        if (pid_ > 0 && !reaped_) ::kill(pid_, number);
    }
    pid_t pid() const { return pid_; }
    int exitCode() {
        if (!reaped_) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
            reaped_ = true;
            code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return code_;
    }
    // Whether it has ended by now, waiting at most `seconds`.
    bool endsWithin(int seconds) {
        for (int i = 0; i < seconds * 20; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                reaped_ = true;
                code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return true;
            }
            ::usleep(50'000);
        }
        return false;
    }

private:
    pid_t pid_ = -1;
    int log_ = -1;
    bool reaped_ = false;
    int code_ = -1;
    std::string pending_;
    std::vector<std::string> lines_;
};

inline std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}
