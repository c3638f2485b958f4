// One vym-sender process: started with the person's options and the
// launcher's, its log lines passed on with the time, and what the launcher
// needs of them kept: whether a tablet connected, the last statistics line
// and the last line of all.
#pragma once

#include <string>
#include <vector>

#include "child_process.h"
#include "exit_policy.h"
#include "tablet_lines.h"

struct SenderSettings {
    std::string program;
    std::vector<std::string> personArgs;
    int port = 7777;
    bool software = true;
    // Every line of the sender, its statistics too; otherwise a short
    // status line stands for those.
    bool verbose = false;
};

// The sender's command line: the person's options first, so that the
// launcher's port (which the reverse forwards use) and its encoder choice
// are the ones that count.
std::vector<std::string> senderCommandLine(const SenderSettings& settings, int encoder);

class SenderSession {
public:
    bool start(const SenderSettings& settings, int encoder);
    // The tablet the next connection comes from, as its lines name it
    // ("SERIAL (model)"); empty when the launcher cannot tell.
    void setTablet(const std::string& name) { tablet_ = name; }
    // What its lines are passed on after ("sender", "sender for SERIAL").
    void setLabel(const std::string& label) { label_ = label; }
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
    std::string tablet_;
    std::string label_ = "sender";
    bool verbose_ = false;
    StatusPacer status_;
};
