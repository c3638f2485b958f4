// Real X servers for tests, started and stopped by the test itself: Xvfb
// for one fixed monitor, Xorg with the dummy video driver where a test
// needs several monitors (xrandr --setmonitor) or a mode change
// (xrandr -s). Each server picks a free display number (-displayfd), so
// tests can run side by side, and is killed by its process ID.
//
//     auto server = XServer::xvfb(1920, 1080);
//     if (!server) GTEST_SKIP() << XServer::missing();
//     server->becomeDisplay();             // DISPLAY for the layer under test
//     XClient client(server->display());
//     client.fill(10, 20, 200, 50, 0xFF0000);
//
// Tests that use them skip only when the server program is not installed.
#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class XServer {
public:
    // Null when the server could not be started; `missing()` says whether
    // that is because it is not installed.
    static std::unique_ptr<XServer> xvfb(int width, int height);
    // Starts at 1920 × 1080 on a 3840 × 2160 virtual screen, with modes up
    // to 3840 × 2160.
    static std::unique_ptr<XServer> xorgDummy();
    static bool xvfbInstalled();
    static bool xorgDummyInstalled();
    // Why a server is not there, for GTEST_SKIP.
    static std::string missing();

    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // ":N".
    const std::string& display() const { return display_; }
    // Sets DISPLAY in this process, where the layer under test reads it.
    void becomeDisplay() const;
    // Runs an X client program (xrandr, xdotool) on this display to its end;
    // its exit status, or -1.
    int runClient(const std::vector<std::string>& args) const;
    // Kills the server now (a display that goes away).
    void kill();
    // Stops the server (SIGSTOP): its connections stay open and nothing is
    // answered, as with a hung server; resume() lets it go on.
    void stop() const;
    void resume() const;

private:
    XServer() = default;
    static std::unique_ptr<XServer> start(std::vector<std::string> args, const std::string& directory);

    pid_t pid_ = -1;
    std::string display_;
    std::string directory_;  // temporary files of the server, removed with it
};

// A small X client of the tests' own: draws on the root window and moves
// the pointer through XTest.
class XClient {
public:
    explicit XClient(const std::string& display);
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    bool connected() const;
    // Fills a rectangle of the root window with 0xRRGGBB, and waits until the
    // server has done it.
    void fill(int x, int y, int width, int height, std::uint32_t rgb);
    // Maps a window of the client's own at x, y with a background of
    // 0xRRGGBB (no window manager places it elsewhere), and waits until the
    // server has done it.
    void showWindow(int x, int y, int width, int height, std::uint32_t rgb);
    void movePointer(int x, int y);
    // Gives the root window the cursor font's shape `glyph` (for example 68,
    // the left pointer), which changes the pointer's shape wherever no
    // window sets its own.
    void setRootCursor(int glyph);
    // Waits until the server has handled everything sent so far.
    void sync();

    struct CursorImage {
        int width = 0;
        int height = 0;
        int hotX = 0;
        int hotY = 0;
        int x = 0;
        int y = 0;
        std::vector<std::uint32_t> argb;
    };
    // The pointer's current image and place, as XFixes gives them.
    CursorImage cursor();

    xcb_connection_t* connection() const { return c_; }
    xcb_window_t root() const { return root_; }

private:
    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
};
