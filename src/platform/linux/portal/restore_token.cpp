#include "platform/linux/portal/restore_token.h"

#include <cstddef>

#include "platform/linux/base/state_file.h"

namespace platform::portal {

namespace {

// The token is a secret of the user's: it lets anyone who holds it share the
// screen without asking. The state file keeps it private and reads nothing
// but a small file of the user's.
constexpr const char* kTokenFile = "portal-restore-token";
// The portal's tokens are UUIDs (36 characters); others may make theirs
// differently, but none needs more than this.
constexpr std::size_t kLongestToken = 255;

}  // namespace

std::string restoreTokenPath() { return state::path(kTokenFile); }

std::string loadRestoreToken(std::string& ignored) {
    std::string why;
    std::string token = state::read(kTokenFile, why);
    ignored = why.empty() ? "" : "ignoring the kept screen-sharing permission " + restoreTokenPath() + ": " + why;
    return token;
}

bool restoreTokenFormed(const std::string& token) {
    if (token.empty() || token.size() > kLongestToken) return false;
    for (unsigned char c : token)
        if (c <= ' ' || c > '~') return false;
    return true;
}

void forgetRestoreToken() { state::remove(kTokenFile); }

bool saveRestoreToken(const std::string& token) { return state::write(kTokenFile, token); }

}  // namespace platform::portal
