// The portal's restore token, kept between starts of the program (one per
// tablet connection) so that the sharing dialog appears only once. It lives
// in $XDG_STATE_HOME/vym-sender/portal-restore-token, or under
// ~/.local/state where XDG_STATE_HOME is not set.
#pragma once

#include <string>

namespace platform::portal {

std::string restoreTokenPath();
// The kept token, or empty. Only a regular file of the user's of at most
// 4 KiB is read, and only its first line; anything else there (a link, a
// FIFO, a directory, another user's file) counts as no token, and
// `ignored` says why in one line (empty otherwise).
std::string loadRestoreToken(std::string& ignored);
// Whether `token` has the form of one the portal hands out: a word of
// printable ASCII, not too long. Anything else (bytes that are not UTF-8
// among them) is not to be put on the bus.
bool restoreTokenFormed(const std::string& token);
// Removes the kept token, so that the next start asks the person again.
void forgetRestoreToken();
// Replaces the kept token, through a new file of the user's alone that is
// renamed over it; false when the file cannot be written.
bool saveRestoreToken(const std::string& token);

}  // namespace platform::portal
