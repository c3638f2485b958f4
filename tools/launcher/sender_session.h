// One vym-sender process: started with the person's options and the
// launcher's, its log lines passed on with the time, and what the launcher
// needs of them kept: whether a tablet connected, the last statistics line
// and the last line of all.
#pragma once

#include <string>
#include <vector>

#include "child_process.h"
#include "exit_policy.h"

struct SenderSettings {
    std::string program;
    std::vector<std::string> personArgs;
    int port = 7777;
    bool software = true;
};

// The sender's command line: the person's options first, so that the
// launcher's port (which the reverse forwards use) and its encoder choice
// are the ones that count.
std::vector<std::string> senderCommandLine(const SenderSettings& settings, int encoder);

class SenderSession {
public:
    bool start(const SenderSettings& settings, int encoder);
    bool running() const { return child_.pid > 0; }
    int fd() const { return child_.output; }
    // Passes on the lines that came. False once the log has ended.
    bool readLog(long long nowMs);
    // Reaps it when it has ended; true then, with `end` filled.
    bool reap(SenderEnd& end, long long nowMs);
    // Stops it by its PID (SIGTERM, then SIGKILL after 2 s).
    void stop();

    bool tabletConnected() const { return connectedAtMs_ >= 0; }
    const std::string& lastLine() const { return lastLine_; }

private:
    void line(const std::string& text, long long nowMs);
    void finishLog(long long nowMs);

    Child child_;
    std::string pending_;
    long long connectedAtMs_ = -1;
    std::string lastLine_;
    std::string lastStatistics_;
};
