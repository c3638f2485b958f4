// Child processes of the launcher: started with fork and exec so that each
// can be told to end when the launcher dies, and stopped by their PID.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct ChildOutput {
    bool pipeStdout = false;  // into `Child::output`
    bool pipeStderr = false;  // into `Child::output` as well
    bool discardStderr = false;
};

struct Child {
    pid_t pid = -1;
    int output = -1;  // read end of the pipe, when one was asked for
};

// False, with `error` set, when the program cannot be started (exec failed).
bool spawnChild(const std::vector<std::string>& argv, const ChildOutput& how, Child& child, std::string& error);

// SIGTERM, then SIGKILL when it has not ended after `graceMs`; reaps it and
// returns its wait status.
int stopChild(pid_t pid, int graceMs);

struct CommandResult {
    bool started = false;
    bool finished = false;  // false: killed after the time limit
    int code = -1;
    std::string output;  // standard output and error together
};

// Runs a short command to its end, killing it after `timeoutMs`.
CommandResult runCommand(const std::vector<std::string>& argv, int timeoutMs);

// Appends what the non-blocking `fd` has now to `pending`; false at its end.
bool readAvailable(int fd, std::string& pending);
