#include "platform/linux/portal/restore_token.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform::portal {

namespace {

// The token is a secret of the user's: it lets anyone who holds it share the
// screen without asking.
constexpr mode_t kPrivateDir = 0700;
// A token is a short line; anything much larger is not one of ours, and is
// not worth reading or sending to the portal.
constexpr off_t kLargestFile = 4096;
// The portal's tokens are UUIDs (36 characters); others may make theirs
// differently, but none needs more than this.
constexpr std::size_t kLongestToken = 255;

std::string stateHome() {
    const char* state = std::getenv("XDG_STATE_HOME");
    // A relative path there is to be ignored, as the XDG base directories say.
    if (state != nullptr && state[0] == '/') return state;
    // Its default is under the home directory, found from the user database.
    const passwd* user = getpwuid(getuid());
    if (user == nullptr || user->pw_dir == nullptr) return "";
    return std::string(user->pw_dir) + "/.local/state";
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
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string restoreTokenPath() {
    std::string home = stateHome();
    return home.empty() ? "" : home + "/vym-sender/portal-restore-token";
}

std::string loadRestoreToken(std::string& ignored) {
    ignored.clear();
    std::string path = restoreTokenPath();
    auto ignore = [&](const char* why) {
        ignored = "ignoring the kept screen-sharing permission " + path + ": " + why;
    };
    if (path.empty()) return "";
    // Without O_NONBLOCK a FIFO put there would hold the open until someone
    // writes to it; without O_NOFOLLOW a link would have us read, and hand
    // to the portal, whatever file it names.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ELOOP) ignore("it is a symbolic link");
        else if (errno != ENOENT) ignore(std::strerror(errno));
        return "";
    }
    std::string token;
    struct stat st {};
    const char* refused = nullptr;
    if (fstat(fd, &st) != 0) refused = std::strerror(errno);
    else if (!S_ISREG(st.st_mode)) refused = "it is not a regular file";
    else if (st.st_uid != getuid()) refused = "it belongs to another user";
    else if (st.st_size > kLargestFile) refused = "it is larger than 4 KiB";
    if (refused == nullptr) {
        char text[kLargestFile];
        std::size_t have = 0;
        for (;;) {
            ssize_t n = read(fd, text + have, sizeof(text) - have);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            have += static_cast<std::size_t>(n);
            if (have == sizeof(text)) break;
        }
        token.assign(text, have);
        // One line: what follows the first line break is not the token.
        std::size_t end = token.find('\n');
        if (end != std::string::npos) token.resize(end);
    }
    close(fd);
    if (refused != nullptr) ignore(refused);
    return token;
}

bool restoreTokenFormed(const std::string& token) {
    if (token.empty() || token.size() > kLongestToken) return false;
    for (unsigned char c : token)
        if (c <= ' ' || c > '~') return false;
    return true;
}

void forgetRestoreToken() {
    std::string path = restoreTokenPath();
    if (!path.empty()) unlink(path.c_str());
}

bool saveRestoreToken(const std::string& token) {
    std::string path = restoreTokenPath();
    if (path.empty()) return false;
    std::string dir = path.substr(0, path.rfind('/'));
    if (!makeDirectories(dir)) return false;
    // Written to a new file beside and renamed over, so a reader never sees
    // half a token. mkstemp makes the file itself (O_CREAT | O_EXCL, which
    // follows no link and reuses nothing that was there) under a name of its
    // own, readable by the user alone; a fixed name could be made a link to
    // another file beforehand, which would then receive the secret.
    std::string temporary = path + ".XXXXXX";
    int fd = mkostemp(temporary.data(), O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    bool written = writeAll(fd, token + "\n") && fsync(fd) == 0;
    written = close(fd) == 0 && written;
    if (written && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
    unlink(temporary.c_str());
    return false;
}

}  // namespace platform::portal
