#include "platform/handles.h"

#include <map>
#include <mutex>

#include "platform/faults.h"
#include "platform/processthreads.h"

namespace platform::handles {

namespace {

struct Table {
    std::mutex lock;
    std::map<HANDLE, std::unique_ptr<KernelObject>> objects;
};

Table& table() {
    static Table t;
    return t;
}

}  // namespace

HANDLE add(std::unique_ptr<KernelObject> object) {
    HANDLE handle = object.get();
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    t.objects.emplace(handle, std::move(object));
    return handle;
}

KernelObject* find(HANDLE handle) {
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.objects.find(handle);
    return it == t.objects.end() ? nullptr : it->second.get();
}

bool close(HANDLE handle) {
    std::unique_ptr<KernelObject> object;
    {
        Table& t = table();
        std::lock_guard<std::mutex> guard(t.lock);
        auto it = t.objects.find(handle);
        if (it == t.objects.end()) return false;
        object = std::move(it->second);
        t.objects.erase(it);
    }
    // Destroyed outside the lock: an object may close descriptors of its own.
    return true;
}

int openCount() {
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    return static_cast<int>(t.objects.size());
}

}  // namespace platform::handles

BOOL CloseHandle(HANDLE object) {
    // An injected failure still lets go of the object, so that a test of a
    // failing close does not itself leak.
    bool closed = platform::handles::close(object);
    if (platform::faults::hit("CloseHandle")) return FALSE;
    return closed ? TRUE : FALSE;
}
