// Real Wayland compositors for tests, started and stopped by the test
// itself, each in a private runtime directory, so tests can run side by
// side:
//
//     auto sway = Sway::start(640, 480);
//     if (!sway) GTEST_SKIP() << Sway::missing();
//     sway->command("output HEADLESS-1 bg #FF0000 solid_color");
//     ... run the sender with sway->environment() ...
//
// sway runs headless with the software renderer and no input devices. It
// refuses to run as root, so under root the fixture starts it as the
// unprivileged user "nobody" (setpriv); the runtime directory then belongs
// to that user, and this process, as root, still reaches its sockets. The
// compositor is killed by its process ID.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

class Sway {
public:
    // Null when sway could not be started; `missing()` says why.
    static std::unique_ptr<Sway> start(int width, int height);
    static std::string missing();

    ~Sway();
    Sway(const Sway&) = delete;
    Sway& operator=(const Sway&) = delete;

    // The compositor's socket, as an absolute path (WAYLAND_DISPLAY takes one).
    const std::string& socket() const { return socket_; }
    // WAYLAND_DISPLAY and SWAYSOCK for a client of this compositor, as sway
    // sets them for its own clients.
    std::vector<std::string> environment() const { return {"WAYLAND_DISPLAY=" + socket_, "SWAYSOCK=" + ipc_}; }
    // Runs a sway command (swaymsg) to its end; true on success.
    bool command(const std::string& text) const;
    // What sway answers to a query of `type` (get_outputs, get_workspaces):
    // its JSON text, empty when it cannot be asked.
    std::string query(const std::string& type) const;
    // A file in the runtime directory that the compositor's own clients
    // (swaybg) can read.
    std::string sharedFile(const std::string& name) const;
    // Sets WAYLAND_DISPLAY in this process, where the layer under test reads it.
    void becomeDisplay() const;
    // Stops the compositor (SIGSTOP): its socket stays, nothing is answered,
    // as with a hung compositor; resume() lets it go on.
    void pause() const;
    void resume() const;
    // Ends the compositor (its clients see it go) and starts it again on the
    // same socket; false when that socket did not come back.
    bool restart();

private:
    Sway() = default;
    bool launch();
    void stop();

    pid_t pid_ = -1;
    std::string directory_;
    std::string socket_;
    std::string ipc_;
};

// Writes a PNG of `width` × `height` filled with `background` and with the
// given fields (x, y, width, height, 0xRRGGBB) painted over it.
struct Field {
    int x, y, width, height;
    std::uint32_t rgb;
};
bool writeFieldsPng(const std::string& path, int width, int height, std::uint32_t background,
                    const std::vector<Field>& fields);
