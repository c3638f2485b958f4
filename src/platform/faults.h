// The fault plan: any layer call can be made to fail with a chosen status,
// on its n-th call from now or on every call, so that each failure branch of
// the program can be reached on the real services and the simulated ones.
// Layer functions ask `platform::faults::hit("Name")` first; with nothing
// armed that is a single load and branch.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/win32.h"

namespace platform::faults {

extern std::atomic<bool> anyArmed;

// Status to fail with for this call of `call`, or 0 when it goes ahead.
// Counts the call only while some fault is armed.
std::int32_t hitSlow(const char* call);
inline std::int32_t hit(const char* call) {
    if (!anyArmed.load(std::memory_order_relaxed)) return 0;
    return hitSlow(call);
}

// `call` fails with `status` on its `nth` call from now (1 = the next one).
void failOn(const char* call, int nth, std::int32_t status);
// `call` fails with `status` from its `nth` call on, every time.
void failFrom(const char* call, int nth, std::int32_t status);
// `call` fails with `status` on every call.
void failAlways(const char* call, std::int32_t status);
// How often `call` was made since the plan was last cleared (counted only
// while any fault is armed, or while counting is switched on).
int calls(const char* call);
// Count calls even when nothing is armed (tests that check call counts).
void countCalls(bool on);
// Disarm everything and forget the counts.
void clear();

}  // namespace platform::faults
