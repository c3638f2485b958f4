#include "platform/linux/portal/restore_token.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace platform::portal {

namespace {

// The token is a secret of the user's: it lets anyone who holds it share the
// screen without asking.
constexpr mode_t kPrivateDir = 0700;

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

std::string loadRestoreToken() {
    std::string path = restoreTokenPath();
    if (path.empty()) return "";
    std::ifstream in(path);
    std::string token;
    std::getline(in, token);
    return token;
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
