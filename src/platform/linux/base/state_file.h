// Small files the program keeps for the user between runs, in
// $XDG_STATE_HOME/vym-sender (by default ~/.local/state/vym-sender), private
// to the user. Others may be able to put things there before us (a link, a
// FIFO, a huge file), so nothing is followed, waited on or read whole.
#pragma once

#include <string>

namespace platform::state {

// The file's full path; empty when no state directory can be found.
std::string path(const std::string& name);
// Its first line, or empty. Only a regular file of the user's of at most
// 4 KiB is read; anything else there (a link, a FIFO, a directory, another
// user's file) counts as no file, and `ignored` says why in a few words
// (empty otherwise, and for a file that is not there).
std::string read(const std::string& name, std::string& ignored);
std::string read(const std::string& name);
// Replaces its content with `line`, through a new file of the user's alone
// that is renamed over it; false when it cannot be written.
bool write(const std::string& name, const std::string& line);
void remove(const std::string& name);

}  // namespace platform::state
