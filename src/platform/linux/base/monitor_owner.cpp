#include "platform/linux/base/monitor_owner.h"

#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <string>

namespace platform::owner {

namespace {

// The last part of the executable's path, or empty with `error` set.
std::string programOf(const std::string& pid, int& error) {
    char target[PATH_MAX];
    const std::string link = "/proc/" + pid + "/exe";
    const ssize_t n = readlink(link.c_str(), target, sizeof(target) - 1);
    if (n <= 0) {
        error = errno;
        return "";
    }
    std::string path(target, static_cast<std::size_t>(n));
    // An executable replaced by an upgrade while it runs.
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
    return path.substr(path.rfind('/') + 1);
}

}  // namespace

int self() { return static_cast<int>(getpid()); }

bool running(int pid) {
    if (pid <= 0) return false;
    if (kill(pid, 0) != 0 && errno != EPERM) return false;
    int error = 0;
    const std::string program = programOf(std::to_string(pid), error);
    // A zombie has no executable any more; another user's process hides it.
    if (program.empty()) return error == EACCES || error == EPERM;
    int ignored = 0;
    return program == "vym-sender" || program == "vym-launch" || program == programOf("self", ignored);
}

}  // namespace platform::owner
