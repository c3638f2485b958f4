#include "platform/linux/mf/mf_journal.h"

#include <atomic>
#include <mutex>

namespace platform::mf {

namespace {

std::mutex journalLock;
std::vector<std::string> entries;
std::atomic<int> alive{0};

}  // namespace

void record(const std::string& entry) {
    std::lock_guard<std::mutex> hold(journalLock);
    entries.push_back(entry);
}

std::vector<std::string> journal() {
    std::lock_guard<std::mutex> hold(journalLock);
    return entries;
}

void clearJournal() {
    std::lock_guard<std::mutex> hold(journalLock);
    entries.clear();
}

int liveObjects() { return alive.load(); }

LiveObject::LiveObject() { ++alive; }
LiveObject::LiveObject(const LiveObject&) { ++alive; }
LiveObject::~LiveObject() { --alive; }

}  // namespace platform::mf
