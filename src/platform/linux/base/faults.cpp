#include "platform/faults.h"

#include <map>
#include <mutex>
#include <string>

namespace platform::faults {

std::atomic<bool> anyArmed{false};

namespace {

struct Fault {
    int firstCall = 0;  // absolute call number that fails first
    bool repeat = false;
    std::int32_t status = 0;
};

struct Plan {
    std::mutex lock;
    std::map<std::string, int> counts;
    std::map<std::string, Fault> faults;
    bool counting = false;
};

Plan& plan() {
    static Plan p;
    return p;
}

void arm(const char* call, int nth, std::int32_t status, bool repeat) {
    Plan& p = plan();
    std::lock_guard<std::mutex> guard(p.lock);
    int done = p.counts[call];
    p.faults[call] = Fault{done + (nth < 1 ? 1 : nth), repeat, status};
    anyArmed.store(true);
}

}  // namespace

std::int32_t hitSlow(const char* call) {
    Plan& p = plan();
    std::lock_guard<std::mutex> guard(p.lock);
    int n = ++p.counts[call];
    auto it = p.faults.find(call);
    if (it == p.faults.end()) return 0;
    const Fault& f = it->second;
    if (n == f.firstCall || (f.repeat && n > f.firstCall)) return f.status;
    return 0;
}

void failOn(const char* call, int nth, std::int32_t status) { arm(call, nth, status, false); }
void failFrom(const char* call, int nth, std::int32_t status) { arm(call, nth, status, true); }
void failAlways(const char* call, std::int32_t status) { arm(call, 1, status, true); }

int calls(const char* call) {
    Plan& p = plan();
    std::lock_guard<std::mutex> guard(p.lock);
    auto it = p.counts.find(call);
    return it == p.counts.end() ? 0 : it->second;
}

void countCalls(bool on) {
    Plan& p = plan();
    std::lock_guard<std::mutex> guard(p.lock);
    p.counting = on;
    anyArmed.store(on || !p.faults.empty());
}

void clear() {
    Plan& p = plan();
    std::lock_guard<std::mutex> guard(p.lock);
    p.counts.clear();
    p.faults.clear();
    p.counting = false;
    anyArmed.store(false);
}

}  // namespace platform::faults
