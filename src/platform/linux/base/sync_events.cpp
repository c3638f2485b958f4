#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/faults.h"
#include "platform/handles.h"
#include "platform/synchapi.h"
#include "platform/test_clock.h"

namespace {

class Event final : public platform::handles::KernelObject {
public:
    Event(bool manualReset, bool signalled) : manualReset_(manualReset), signalled_(signalled) {}

    void set() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            signalled_ = true;
        }
        ready_.notify_all();
    }
    void reset() {
        std::lock_guard<std::mutex> hold(lock_);
        signalled_ = false;
    }
    DWORD wait(DWORD milliseconds) {
        std::unique_lock<std::mutex> hold(lock_);
        if (!signalled_ && milliseconds != 0) {
            if (platform::testclock::installed() && milliseconds != INFINITE) {
                // Time stands still for the tests unless they move it.
                hold.unlock();
                platform::testclock::advanceMs(milliseconds);
                hold.lock();
            } else if (milliseconds == INFINITE) {
                ready_.wait(hold, [this] { return signalled_; });
            } else {
                ready_.wait_for(hold, std::chrono::milliseconds(milliseconds), [this] { return signalled_; });
            }
        }
        if (!signalled_) return WAIT_TIMEOUT;
        if (!manualReset_) signalled_ = false;
        return WAIT_OBJECT_0;
    }

private:
    std::mutex lock_;
    std::condition_variable ready_;
    const bool manualReset_;
    bool signalled_;
};

Event* eventOf(HANDLE handle) { return dynamic_cast<Event*>(platform::handles::find(handle)); }

}  // namespace

HANDLE CreateEventW(void* attributes, BOOL manualReset, BOOL initialState, LPCWSTR name) {
    if (platform::faults::hit("CreateEventW")) return nullptr;
    if (attributes != nullptr || name != nullptr) return nullptr;
    return platform::handles::add(std::make_unique<Event>(manualReset != FALSE, initialState != FALSE));
}

BOOL SetEvent(HANDLE event) {
    Event* e = eventOf(event);
    if (e == nullptr) return FALSE;
    e->set();
    return TRUE;
}

BOOL ResetEvent(HANDLE event) {
    Event* e = eventOf(event);
    if (e == nullptr) return FALSE;
    e->reset();
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
    Event* e = eventOf(object);
    if (e == nullptr) return WAIT_FAILED;
    return e->wait(milliseconds);
}
