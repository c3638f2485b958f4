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
// Replaces the kept token, through a new file of the user's alone that is
// renamed over it; false when the file cannot be written.
bool saveRestoreToken(const std::string& token);

}  // namespace platform::portal
