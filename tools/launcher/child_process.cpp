#include "child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "monotonic_ms.h"

namespace {

// Between fork and exec only async-signal-safe calls.
[[noreturn]] void becomeProgram(const std::vector<char*>& argv, const ChildOutput& how, int pipeWrite, int errorWrite) {
    // A launcher killed outright must not leave its sender holding the port.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    if (how.pipeStdout) dup2(pipeWrite, 1);
    if (how.pipeStderr) dup2(pipeWrite, 2);
    if (how.discardStderr) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 2);
    }
    execv(argv[0], argv.data());
    const int error = errno;
    (void)!write(errorWrite, &error, sizeof(error));
    _exit(127);
}

}  // namespace

bool spawnChild(const std::vector<std::string>& args, const ChildOutput& how, Child& child, std::string& error) {
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    int output[2] = {-1, -1};
    int report[2] = {-1, -1};
    const bool piped = how.pipeStdout || how.pipeStderr;
    if ((piped && pipe2(output, O_CLOEXEC) != 0) || pipe2(report, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return false;
    }
    const pid_t pid = fork();
    if (pid == 0) becomeProgram(argv, how, output[1], report[1]);
    if (output[1] >= 0) close(output[1]);
    close(report[1]);
    if (pid < 0) {
        error = std::strerror(errno);
        if (output[0] >= 0) close(output[0]);
        close(report[0]);
        return false;
    }
    // The report pipe closes at exec; a number on it is exec's error.
    int execError = 0;
    ssize_t n;
    do {
        n = read(report[0], &execError, sizeof(execError));
    } while (n < 0 && errno == EINTR);
    close(report[0]);
    if (n == static_cast<ssize_t>(sizeof(execError))) {
        waitpid(pid, nullptr, 0);
        if (output[0] >= 0) close(output[0]);
        error = std::strerror(execError);
        return false;
    }
    child.pid = pid;
    child.output = output[0];
    return true;
}

int stopChild(pid_t pid, int graceMs) {
    int status = 0;
    kill(pid, SIGTERM);
    const long long deadline = nowMs() + graceMs;
    while (nowMs() < deadline) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) return status;
        usleep(20'000);
    }
    kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

bool readAvailable(int fd, std::string& pending) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n > 0) {
            pending.append(buffer, static_cast<size_t>(n));
            if (static_cast<size_t>(n) < sizeof(buffer)) return true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && errno == EAGAIN;
    }
}

CommandResult runCommand(const std::vector<std::string>& argv, int timeoutMs) {
    CommandResult result;
    Child child;
    std::string error;
    if (!spawnChild(argv, ChildOutput{true, true, false}, child, error)) {
        result.output = error;
        return result;
    }
    result.started = true;
    fcntl(child.output, F_SETFL, O_NONBLOCK);
    const long long deadline = nowMs() + timeoutMs;
    bool open = true;
    while (open) {
        const long long left = deadline - nowMs();
        if (left <= 0) break;
        pollfd p{child.output, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) > 0) open = readAvailable(child.output, result.output);
    }
    close(child.output);
    int status = 0;
    if (open) {
        status = stopChild(child.pid, 0);
    } else {
        while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
        }
        result.finished = true;
    }
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}
