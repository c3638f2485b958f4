#include "platform/linux/base/state_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform::state {

namespace {

constexpr mode_t kPrivateDir = 0700;
// Our files hold a short line; anything much larger is not one of ours, and
// is not worth reading.
constexpr off_t kLargestFile = 4096;

std::string directory() {
    const char* state = std::getenv("XDG_STATE_HOME");
    // A relative path there is to be ignored, as the XDG base directories say.
    if (state != nullptr && state[0] == '/') return std::string(state) + "/vym-sender";
    // Its default is under the home directory, found from the user database.
    const passwd* user = getpwuid(getuid());
    if (user == nullptr || user->pw_dir == nullptr) return "";
    return std::string(user->pw_dir) + "/.local/state/vym-sender";
}

// Makes each missing directory of `path`, private to the user.
bool makeDirectories(const std::string& path) {
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), kPrivateDir) != 0) {
            struct stat st {};
            if (stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
        }
    }
    return true;
}

bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Why the open file is not one of ours, or null when it is.
const char* refusal(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return std::strerror(errno);
    if (!S_ISREG(st.st_mode)) return "it is not a regular file";
    if (st.st_uid != getuid()) return "it belongs to another user";
    if (st.st_size > kLargestFile) return "it is larger than 4 KiB";
    return nullptr;
}

std::string firstLine(int fd) {
    char text[kLargestFile];
    std::size_t have = 0;
    for (;;) {
        ssize_t n = ::read(fd, text + have, sizeof(text) - have);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        have += static_cast<std::size_t>(n);
        if (have == sizeof(text)) break;
    }
    std::string line(text, have);
    std::size_t end = line.find('\n');
    if (end != std::string::npos) line.resize(end);
    return line;
}

}  // namespace

std::string path(const std::string& name) {
    std::string dir = directory();
    return dir.empty() ? "" : dir + "/" + name;
}

std::string read(const std::string& name, std::string& ignored) {
    ignored.clear();
    std::string file = path(name);
    if (file.empty()) return "";
    // Without O_NONBLOCK a FIFO put there would hold the open until someone
    // writes to it; without O_NOFOLLOW a link would have us read whatever
    // file it names.
    int fd = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ELOOP)
            ignored = "it is a symbolic link";
        else if (errno != ENOENT)
            ignored = std::strerror(errno);
        return "";
    }
    const char* refused = refusal(fd);
    std::string line = refused == nullptr ? firstLine(fd) : "";
    close(fd);
    if (refused != nullptr) ignored = refused;
    return line;
}

std::string read(const std::string& name) {
    std::string ignored;
    return read(name, ignored);
}

bool write(const std::string& name, const std::string& line) {
    std::string dir = directory();
    if (dir.empty() || !makeDirectories(dir)) return false;
    // Written to a new file beside and renamed over, so a reader never sees
    // half. mkstemp makes the file itself (O_CREAT | O_EXCL, which follows no
    // link and reuses nothing that was there) under a name of its own,
    // readable by the user alone; a fixed name could be made a link to
    // another file beforehand, which would then receive what we write.
    std::string file = dir + "/" + name;
    std::string temporary = file + ".XXXXXX";
    int fd = mkostemp(temporary.data(), O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    bool written = writeAll(fd, line + "\n") && fsync(fd) == 0;
    written = close(fd) == 0 && written;
    if (written && std::rename(temporary.c_str(), file.c_str()) == 0) return true;
    unlink(temporary.c_str());
    return false;
}

Lock::Lock(const std::string& name, int waitMs) {
    const std::string dir = directory();
    if (dir.empty() || !makeDirectories(dir)) return;
    const std::string file = dir + "/" + name;
    // The same care as for reading: no link is followed, and a FIFO or
    // another user's file there is not ours to lock.
    int fd = open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) return;
    if (refusal(fd) != nullptr) {
        close(fd);
        return;
    }
    for (int waited = 0; flock(fd, LOCK_EX | LOCK_NB) != 0; waited += 10) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= waitMs) {
            close(fd);
            return;
        }
        usleep(10'000);
    }
    fd_ = fd;
}

Lock::~Lock() {
    if (fd_ >= 0) close(fd_);
}

void remove(const std::string& name) {
    std::string file = path(name);
    if (!file.empty()) unlink(file.c_str());
}

}  // namespace platform::state
