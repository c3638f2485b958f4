#include "platform/linux/portal/restore_token.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace platform::portal {

namespace {

// The token is a secret of the user's: it lets anyone who holds it share the
// screen without asking.
constexpr mode_t kPrivateDir = 0700;
constexpr mode_t kPrivateFile = 0600;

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
    // Written beside and renamed over, so a reader never sees half a token.
    std::string temporary = path + ".new";
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kPrivateFile);
    if (fd < 0) return false;
    std::string line = token + "\n";
    bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    written = close(fd) == 0 && written;
    if (!written) {
        unlink(temporary.c_str());
        return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace platform::portal
