// One connection to the Wayland compositor named by WAYLAND_DISPLAY, with
// the globals the capture needs: shared memory, the outputs (name, place
// and current mode) and, on wlroots compositors, the screen-copy manager.
// A compositor that goes away or stops answering shows as a broken
// connection, never as the end of the process or a wait without end.
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct zwlr_screencopy_manager_v1;
struct zwlr_virtual_pointer_manager_v1;

namespace platform::wl {

// How long the layer waits for the compositor to answer a round trip. One
// that answers at all does so within milliseconds; libwayland itself would
// wait for ever, so a stopped compositor would hold the sender with it.
constexpr int kAnswerMs = 1000;

// The farthest an output may lie from the desktop's origin, and its
// largest side: far beyond any real desktop, near enough that a place plus
// a side always fits in an int.
constexpr int kOutputCoordinateMax = 1 << 24;

// A place (`size` false) or a side (true) as the compositor sent it, brought
// into -kOutputCoordinateMax..kOutputCoordinateMax (a side into
// 0..kOutputCoordinateMax), so that no sum of them overflows.
int outputCoordinate(std::int32_t value, bool size);

struct Output {
    std::uint32_t global = 0;
    wl_output* proxy = nullptr;
    std::string name;  // the compositor's name for it ("HEADLESS-1", "DP-1")
    int x = 0;         // place on the desktop
    int y = 0;
    int width = 0;  // the current mode, in pixels
    int height = 0;
    // How the output is turned or mirrored (wl_output.transform): its
    // buffer, and the mode above, lie in the monitor's own orientation.
    std::int32_t transform = WL_OUTPUT_TRANSFORM_NORMAL;
    bool described = false;  // a done event has come: the fields above hold
    bool gone = false;       // the compositor removed it
};

class Connection {
public:
    // Null when no compositor can be reached, or when it did not answer
    // within kAnswerMs; `silent`, when given, then tells the latter (a
    // compositor that is there but does not answer).
    static std::shared_ptr<Connection> open(bool* silent = nullptr);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    wl_display* display() const { return display_; }
    wl_shm* shm() const { return shm_; }
    zwlr_screencopy_manager_v1* screencopy() const { return screencopy_; }
    // The first seat, and the virtual-pointer manager where the compositor
    // has one (for the tablet's pointer); null otherwise.
    wl_seat* seat() const { return seat_; }
    zwlr_virtual_pointer_manager_v1* virtualPointers() const { return virtualPointers_; }
    // The compositor went away, refused a request, or left a round trip
    // unanswered.
    bool broken() const { return display_ == nullptr || unanswered_ || wl_display_get_error(display_) != 0; }

    // Every output the compositor announced, in its order; removed ones stay
    // with `gone` set, so that holders of one see it go.
    const std::vector<std::unique_ptr<Output>>& outputs() const { return outputs_; }
    // The output of this name that is still there, or null.
    const Output* find(const std::wstring& name) const;

    // Sends what is queued and handles what the compositor has answered,
    // waiting at most kAnswerMs; a compositor that has not answered by then
    // is taken for gone (the connection is broken from then on).
    bool roundtrip();
    // Waits at most `ms` for events and handles those that came; false once
    // the connection is broken.
    bool dispatchFor(int ms);

private:
    Connection() = default;
    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version);
    static void globalRemove(void* data, wl_registry* registry, std::uint32_t name);

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_shm* shm_ = nullptr;
    zwlr_screencopy_manager_v1* screencopy_ = nullptr;
    wl_seat* seat_ = nullptr;
    zwlr_virtual_pointer_manager_v1* virtualPointers_ = nullptr;
    std::vector<std::unique_ptr<Output>> outputs_;
    bool unanswered_ = false;
};

// The compositor's name as the user gave it ("wayland-1", or a path), for
// the adapter's description; empty when none is set.
std::string compositorName();

}  // namespace platform::wl
