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

// An exclusive lock on the file `name` (made when missing), for the time
// between a look at other files and writing one, so that two processes do
// not both decide on the same thing. Waits at most `waitMs` for another
// holder; held() is false when the lock could not be had (no state
// directory, not a file of ours, or held too long), and the caller goes on
// without it.
class Lock {
public:
    Lock(const std::string& name, int waitMs);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace platform::state
