/*
 * Opens the display connection, collects the globals as the registry announces them, and turns the
 * compositor's events into fields of Output and Connection. Control starts in open(), whose two
 * round trips run the listeners below; roundtrip() in turn waits through dispatchFor(), which
 * reads the socket and runs the handlers. A round trip that times out sets unanswered_, which
 * nothing here clears, so broken() holds from then on.
 */
#include "platform/linux/wayland/wl_connection.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/kernel.h"
#include "platform/linux/d3d/capture_clock.h"
#include "platform/linux/d3d/wide_name.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace platform::wl {

namespace {

// wl_output version 4 brings the output's name.
constexpr std::uint32_t kOutputVersion = 4;
// Version 3: frames announce their buffers and end the list with buffer_done;
// copies with damage come from version 2.
constexpr std::uint32_t kScreencopyVersion = 3;

void outputGeometry(void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t, std::int32_t,
                    const char*, const char*, std::int32_t transform) {
    auto* output = static_cast<Output*>(data);
    output->x = outputCoordinate(x, false);
    output->y = outputCoordinate(y, false);
    output->transform = transform;
}

// An output may list several modes; those without the current flag are skipped, so the stored size
// is that of the mode in use.
void outputMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height, std::int32_t) {
    if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
    auto* output = static_cast<Output*>(data);
    output->width = outputCoordinate(width, true);
    output->height = outputCoordinate(height, true);
}

// Place, mode and name arrive as separate events and done closes the set; until the first one,
// find() passes over the output.
void outputDone(void* data, wl_output*) { static_cast<Output*>(data)->described = true; }
void outputScale(void*, wl_output*, std::int32_t) {}
void outputName(void* data, wl_output*, const char* name) { static_cast<Output*>(data)->name = name; }
void outputDescription(void*, wl_output*, const char*) {}

// The entries follow the order of the protocol's events. The empty handlers are needed too:
// libwayland aborts the process when an event meets a null entry.
const wl_output_listener kOutputListener = {outputGeometry, outputMode, outputDone,
                                            outputScale,    outputName, outputDescription};

void syncDone(void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }
const wl_callback_listener kSyncListener = {syncDone};

}  // namespace

// With the limit at 16777216, a place of -20000000 becomes -16777216 and a side of -5 becomes 0;
// the largest place plus the largest side is 33554432, well inside an int.
int outputCoordinate(std::int32_t value, bool size) {
    return std::clamp<std::int32_t>(value, size ? 0 : -kOutputCoordinateMax, kOutputCoordinateMax);
}

std::shared_ptr<Connection> Connection::open(bool* silent) {
    if (silent != nullptr) *silent = false;
    std::shared_ptr<Connection> c(new Connection());
    c->display_ = wl_display_connect(nullptr);
    if (c->display_ == nullptr) return nullptr;
    c->registry_ = wl_display_get_registry(c->display_);
    // libwayland keeps the pointer to this table rather than a copy, so the table must outlive the
    // registry, hence static.
    static const wl_registry_listener registryListener = {&Connection::global, &Connection::globalRemove};
    wl_registry_add_listener(c->registry_, &registryListener, c.get());
    // The first round trip brings the globals, the second what the bound
    // outputs say about themselves.
    if (!c->roundtrip() || !c->roundtrip()) {
        // Only a timeout sets unanswered_, so a connection that failed with an error leaves
        // `silent` false. Dropping `c` on return runs the destructor, which releases whatever was
        // bound so far.
        if (silent != nullptr) *silent = c->unanswered_;
        return nullptr;
    }
    return c;
}

// The proxies belong to the display, so they are destroyed before it is disconnected. After a
// failed connect there is no display and nothing to release.
Connection::~Connection() {
    if (display_ == nullptr) return;
    for (auto& output : outputs_)
        if (output->proxy != nullptr) wl_output_destroy(output->proxy);
    if (screencopy_ != nullptr) zwlr_screencopy_manager_v1_destroy(screencopy_);
    if (virtualPointers_ != nullptr) zwlr_virtual_pointer_manager_v1_destroy(virtualPointers_);
    if (seat_ != nullptr) wl_seat_destroy(seat_);
    if (shm_ != nullptr) wl_shm_destroy(shm_);
    if (registry_ != nullptr) wl_registry_destroy(registry_);
    wl_display_disconnect(display_);
}

// Runs once per announced global. For the single objects the first match wins and later ones are
// ignored; a screen-copy manager older than version 3 is not bound at all, so screencopy() stays
// null.
void Connection::global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                        std::uint32_t version) {
    auto* c = static_cast<Connection*>(data);
    if (std::strcmp(interface, wl_shm_interface.name) == 0 && c->shm_ == nullptr) {
        c->shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0 && c->screencopy_ == nullptr &&
               version >= kScreencopyVersion) {
        c->screencopy_ = static_cast<zwlr_screencopy_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_screencopy_manager_v1_interface, kScreencopyVersion));
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && c->seat_ == nullptr) {
        c->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0 &&
               c->virtualPointers_ == nullptr) {
        c->virtualPointers_ = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
        auto output = std::make_unique<Output>();
        output->global = name;
        output->name = "WL-" + std::to_string(name);  // until the compositor names it
        // Binding above the announced version is a protocol error, so the lower of the two is
        // taken: 3 when the compositor offers 3, 4 when it offers 5.
        output->proxy = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface,
                                                                 version < kOutputVersion ? version : kOutputVersion));
        // The listener holds the Output's raw address, which stays valid as outputs_ grows because
        // the vector moves the unique_ptrs, not the objects.
        wl_output_add_listener(output->proxy, &kOutputListener, output.get());
        c->outputs_.push_back(std::move(output));
    }
}

// Entries are marked, not erased, so pointers handed out by find() stay valid as long as the
// connection. The name of any other kind of global matches no output and changes nothing.
void Connection::globalRemove(void* data, wl_registry*, std::uint32_t name) {
    auto* c = static_cast<Connection*>(data);
    for (auto& output : c->outputs_)
        if (output->global == name) output->gone = true;
}

// The comparison ignores case, and the first match in announcement order is returned.
const Output* Connection::find(const std::wstring& name) const {
    for (const auto& output : outputs_)
        if (!output->gone && output->described && _wcsicmp(dxgi::wideName(output->name).c_str(), name.c_str()) == 0)
            return output.get();
    return nullptr;
}

bool Connection::roundtrip() {
    if (broken()) return false;
    // wl_display_roundtrip's own wait, with a bound: the sync's done event
    // comes after everything the compositor sent before it.
    bool answered = false;
    wl_callback* sync = wl_display_sync(display_);
    if (sync == nullptr) return false;
    // The handler writes into this stack frame, so the callback has to be destroyed before the
    // function returns, on every path from here.
    wl_callback_add_listener(sync, &kSyncListener, &answered);
    std::int64_t deadline = dxgi::monotonicMs() + kAnswerMs;
    while (!answered) {
        // The time left is worked out anew on each pass, so a stream of unrelated events cannot
        // stretch the wait past the deadline.
        std::int64_t left = deadline - dxgi::monotonicMs();
        if (left <= 0) {
            unanswered_ = true;
            break;
        }
        if (!dispatchFor(static_cast<int>(left))) break;
    }
    // An answer that comes after all goes to a destroyed proxy, which the
    // library drops.
    wl_callback_destroy(sync);
    return answered && !broken();
}

bool Connection::dispatchFor(int ms) {
    if (broken()) return false;
    // prepare_read refuses while events are still queued, so those are handled first; otherwise
    // the poll could sleep although there is work waiting.
    while (wl_display_prepare_read(display_) != 0)
        if (wl_display_dispatch_pending(display_) < 0) return false;
    // A compositor that has gone away fails the flush with EPIPE, which the
    // library leaves for the read to turn into the connection's error: so
    // the read goes on, and brings whatever the compositor said last and
    // then the end of the stream. Giving up here instead would leave the
    // connection looking whole for ever.
    if (wl_display_flush(display_) < 0 && errno != EAGAIN && errno != EPIPE) {
        // After a successful prepare_read each path must either read or cancel, or other threads
        // reading this display would block.
        wl_display_cancel_read(display_);
        return false;
    }
    pollfd wait{wl_display_get_fd(display_), POLLIN, 0};
    // A negative timeout would make poll wait for ever, so it counts as 0, which only looks.
    int ready = poll(&wait, 1, ms < 0 ? 0 : ms);
    if (ready > 0) {
        if (wl_display_read_events(display_) < 0) return false;
    } else {
        // Reached on a timeout and also when a signal interrupts poll; neither breaks the
        // connection, so the result can still be true with nothing handled.
        wl_display_cancel_read(display_);
    }
    // Reading only queues the events; this call is what runs their listeners.
    return wl_display_dispatch_pending(display_) >= 0 && !broken();
}

// An unset variable gives an empty string, since a std::string must not be built from null.
// libwayland then falls back to its default socket name, so a connection can exist while this is
// empty.
std::string compositorName() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    return name != nullptr ? name : "";
}

}  // namespace platform::wl
