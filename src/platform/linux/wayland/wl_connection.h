// One connection to the Wayland compositor named by WAYLAND_DISPLAY, with
// the globals the capture needs: shared memory, the outputs (name, place
// and current mode) and, on wlroots compositors, the screen-copy manager.
// A compositor that goes away shows as a broken connection, never as the
// end of the process.
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct zwlr_screencopy_manager_v1;

namespace platform::wl {

struct Output {
    std::uint32_t global = 0;
    wl_output* proxy = nullptr;
    std::string name;  // the compositor's name for it ("HEADLESS-1", "DP-1")
    int x = 0;         // place on the desktop
    int y = 0;
    int width = 0;  // the current mode, in pixels
    int height = 0;
    bool described = false;  // a done event has come: the fields above hold
    bool gone = false;       // the compositor removed it
};

class Connection {
public:
    // Null when no compositor can be reached.
    static std::shared_ptr<Connection> open();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    wl_display* display() const { return display_; }
    wl_shm* shm() const { return shm_; }
    zwlr_screencopy_manager_v1* screencopy() const { return screencopy_; }
    bool broken() const { return display_ == nullptr || wl_display_get_error(display_) != 0; }

    // Every output the compositor announced, in its order; removed ones stay
    // with `gone` set, so that holders of one see it go.
    const std::vector<std::unique_ptr<Output>>& outputs() const { return outputs_; }
    // The output of this name that is still there, or null.
    const Output* find(const std::wstring& name) const;

    // Sends what is queued and handles what the compositor has answered.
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
    std::vector<std::unique_ptr<Output>> outputs_;
};

// The compositor's name as the user gave it ("wayland-1", or a path), for
// the adapter's description; empty when none is set.
std::string compositorName();

}  // namespace platform::wl
