#include "sender_session.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "line_log.h"

std::vector<std::string> senderCommandLine(const SenderSettings& settings, int encoder) {
    std::vector<std::string> args = {settings.program};
    args.insert(args.end(), settings.personArgs.begin(), settings.personArgs.end());
    args.push_back("--port");
    args.push_back(std::to_string(settings.port));
    // Linux has no hardware encoder transform yet; without this the sender
    // would find no encoder at all.
    if (settings.software) args.push_back("--software");
    if (encoder >= 0) {
        args.push_back("--mft");
        args.push_back(std::to_string(encoder));
    }
    return args;
}

bool SenderSession::start(const SenderSettings& settings, int encoder) {
    pending_.clear();
    connectedAtMs_ = -1;
    lastLine_.clear();
    lastStatistics_.clear();
    verbose_ = settings.verbose;
    status_.reset();
    std::string error;
    if (!spawnChild(senderCommandLine(settings, encoder), ChildOutput{false, true, false}, child_, error)) {
        sayf("cannot start %s: %s", settings.program.c_str(), error.c_str());
        return false;
    }
    fcntl(child_.output, F_SETFL, O_NONBLOCK);
    if (encoder >= 0) sayf("sender started with encoder %d (PID %d)", encoder, static_cast<int>(child_.pid));
    return true;
}

void SenderSession::line(const std::string& text, long long nowMs) {
    lastLine_ = text;
    StreamStatus status;
    // The statistics (and the lines that belong to them, which begin with
    // two spaces) every five seconds are the sender's log's; the person
    // sees a short status now and then.
    const bool statistics =
        text.rfind("sent ", 0) == 0 || (text.rfind("  ", 0) == 0 && !lastStatistics_.empty() && connectedAtMs_ >= 0);
    if (text.rfind("sent ", 0) == 0) lastStatistics_ = text;
    if (verbose_ || !statistics) sayf("%s: %s", label_.c_str(), text.c_str());
    if (!verbose_ && text.rfind("sent ", 0) == 0 && parseStatistics(text, status) && status_.due(status, nowMs))
        sayf("%s", statusLine(tablet_.empty() ? "the tablet" : tablet_, status).c_str());
    if (text == "tablet connected" && connectedAtMs_ < 0) {
        connectedAtMs_ = nowMs;
        if (tablet_.empty())
            sayf("a tablet is connected (sender PID %d)", static_cast<int>(child_.pid));
        else
            sayf("a tablet is connected: %s", tablet_.c_str());
    }
}

bool SenderSession::readLog(long long nowMs) {
    if (child_.output < 0) return false;
    const bool open = readAvailable(child_.output, pending_);
    std::size_t end;
    while ((end = pending_.find('\n')) != std::string::npos) {
        line(pending_.substr(0, end), nowMs);
        pending_.erase(0, end + 1);
    }
    if (!open) finishLog(nowMs);
    return open;
}

void SenderSession::finishLog(long long nowMs) {
    if (!pending_.empty()) line(pending_, nowMs);
    pending_.clear();
    close(child_.output);
    child_.output = -1;
}

bool SenderSession::reap(SenderEnd& end, long long nowMs) {
    if (child_.pid <= 0) return false;
    int status = 0;
    const pid_t done = waitpid(child_.pid, &status, WNOHANG);
    if (done != child_.pid) return false;
    // Its last words may still be in the pipe.
    for (int tries = 0; tries < 1000 && child_.output >= 0 && readLog(nowMs); ++tries) usleep(1000);
    if (child_.output >= 0) finishLog(nowMs);
    child_.pid = -1;
    end.bySignal = WIFSIGNALED(status);
    end.code = end.bySignal ? WTERMSIG(status) : WEXITSTATUS(status);
    end.servedTablet = tabletConnected();
    if (tabletConnected()) {
        const double seconds = static_cast<double>(nowMs - connectedAtMs_) / 1000.0;
        sayf("the tablet left after %.1f s (%s)", seconds, lastLine_.c_str());
        if (!lastStatistics_.empty()) sayf("last statistics: %s", lastStatistics_.c_str());
    }
    if (end.bySignal) sayf("sender ended by signal %d; starting it again in 1 s", end.code);
    return true;
}

void SenderSession::stop() {
    if (child_.pid <= 0) return;
    stopChild(child_.pid, 2000);
    child_.pid = -1;
    if (child_.output >= 0) {
        close(child_.output);
        child_.output = -1;
    }
}
