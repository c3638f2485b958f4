#include "platform/linux/base/state_file.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace platform::state {

namespace {

constexpr mode_t kPrivateDir = 0700;

std::string directory() {
    const char* state = std::getenv("XDG_STATE_HOME");
    // A relative path there is to be ignored, as the XDG base directories say.
    if (state != nullptr && state[0] == '/') return std::string(state) + "/vym-sender";
    const passwd* user = getpwuid(getuid());
    if (user == nullptr || user->pw_dir == nullptr) return "";
    return std::string(user->pw_dir) + "/.local/state/vym-sender";
}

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

std::string path(const std::string& name) {
    std::string dir = directory();
    return dir.empty() ? "" : dir + "/" + name;
}

std::string read(const std::string& name) {
    std::string file = path(name);
    if (file.empty()) return "";
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

bool write(const std::string& name, const std::string& line) {
    std::string dir = directory();
    if (dir.empty() || !makeDirectories(dir)) return false;
    // Written beside and renamed over, so that a reader never sees half.
    std::string file = dir + "/" + name;
    std::string fresh = file + ".new";
    {
        std::ofstream out(fresh, std::ios::trunc);
        out << line << '\n';
        if (!out.good()) return false;
    }
    return std::rename(fresh.c_str(), file.c_str()) == 0;
}

void remove(const std::string& name) {
    std::string file = path(name);
    if (!file.empty()) std::remove(file.c_str());
}

}  // namespace platform::state
