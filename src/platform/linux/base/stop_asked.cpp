#include "platform/linux/base/stop_asked.h"

#include <atomic>

#include "platform/stop_check.h"

namespace {

// Set once at start-up, read by whichever thread waits.
std::atomic<bool (*)()> check{nullptr};

}  // namespace

void letWaitsSeeStopRequests(bool (*stopped)()) { check.store(stopped); }

namespace platform {

bool stopAsked() {
    bool (*stopped)() = check.load();
    return stopped != nullptr && stopped();
}

}  // namespace platform
