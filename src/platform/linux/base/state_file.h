// Small files the program keeps for the user between runs, in
// $XDG_STATE_HOME/vym-sender (by default ~/.local/state/vym-sender), private
// to the user.
#pragma once

#include <string>

namespace platform::state {

// The file's full path; empty when no state directory can be found.
std::string path(const std::string& name);
// Its first line; empty when there is none.
std::string read(const std::string& name);
// Replaces its content with `line`; false when it cannot be written.
bool write(const std::string& name, const std::string& line);
void remove(const std::string& name);

}  // namespace platform::state
