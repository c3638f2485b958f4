// GNOME's compositor headless for tests, with what screen sharing through
// the desktop portal needs around it, all started and stopped by the test:
// a private session bus (dbus-daemon), PipeWire, WirePlumber and mutter with
// one virtual monitor, each in a private runtime directory and killed by its
// process ID. The portal (xdg-desktop-portal with its GNOME back end) is
// started by the bus when first asked for, and ends with it.
//
//     auto gnome = GnomeHeadless::start();
//     if (!gnome) GTEST_SKIP() << GnomeHeadless::missing();
//     ... run the sender with gnome->environment() ...
//     gnome->acceptShareDialog();      // as a person would, with the pointer
//
// The test's pointer is the compositor's remote-desktop input: a virtual
// pointer that moves and clicks like a real one.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;

class GnomeHeadless {
public:
    static constexpr int kWidth = 1920;
    static constexpr int kHeight = 1080;

    static std::unique_ptr<GnomeHeadless> start();
    static std::string missing();

    ~GnomeHeadless();
    GnomeHeadless(const GnomeHeadless&) = delete;
    GnomeHeadless& operator=(const GnomeHeadless&) = delete;

    // WAYLAND_DISPLAY, the bus, the runtime and state directories for a
    // client of this desktop.
    std::vector<std::string> environment() const;
    const std::string& socket() const { return socket_; }
    std::string stateDirectory() const { return directory_ + "/state"; }

    // The pointer to (x, y) of the monitor.
    bool movePointer(int x, int y);
    bool click();
    // The sharing dialog's buttons, which stand at fixed places from the
    // middle of the monitor: select the monitor, then Share (or Cancel).
    bool acceptShareDialog();
    bool cancelShareDialog();
    // Turns the monitor a quarter (true) or back (false): a new size. The
    // dialog's buttons are then found from the new middle.
    bool rotate(bool quarter);
    // Each monitor mutter has now, as "CONNECTOR WxH+X+Y" (its current mode
    // and its place on the desktop), in mutter's order; empty when mutter
    // cannot be asked.
    std::vector<std::string> monitors();
    // Ends PipeWire (and WirePlumber), so that no stream can be had.
    void stopPipeWire();
    // Kills (SIGKILL) the portal's GNOME back end, which the bus starts
    // again when next asked for it; false when it was not running.
    bool killPortalBackEnd();
    // Kills (SIGKILL) the compositor: the desktop is gone for good.
    void killCompositor();

private:
    GnomeHeadless() = default;
    pid_t spawn(const std::vector<std::string>& args, const std::string& log, bool withDisplay);
    bool remoteCall(const char* method, const char* signature, ...);
    bool clickAt(int dx, int dy);

    std::string directory_;
    std::string runtime_;
    std::string bus_;
    std::string socket_;
    std::vector<pid_t> pids_;  // in the order started
    pid_t pipewire_ = -1;
    pid_t wireplumber_ = -1;
    pid_t mutter_ = -1;
    GDBusConnection* connection_ = nullptr;
    std::string remoteSession_;
    int pointerX_ = 0;
    int pointerY_ = 0;
    bool quarter_ = false;
};
