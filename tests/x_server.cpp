#include "x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xfixes.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

// The descriptor on which the server writes its display number.
constexpr int kDisplayFd = 3;
constexpr int kStartTimeoutMs = 30000;

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

std::string makeTempDir() {
    char pattern[] = "/tmp/vym-x-XXXXXX";
    const char* made = mkdtemp(pattern);
    return made != nullptr ? made : "";
}

const char* kDummyConfig = R"(Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "1920x1080" 148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync
  Modeline "1280x1024" 108.00 1280 1328 1440 1688 1024 1025 1028 1066 +hsync +vsync
  Modeline "1280x720" 74.25 1280 1390 1430 1650 720 725 730 750 +hsync +vsync
  Modeline "3840x1080" 297.00 3840 4016 4104 4400 1080 1084 1089 1125 +hsync +vsync
  Modeline "3840x2160" 594.00 3840 4016 4104 4400 2160 2168 2178 2250 +hsync +vsync
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 3840 2160
    Modes "1920x1080" "1280x1024" "1280x720" "3840x1080" "3840x2160"
  EndSubSection
EndSection
Section "ServerLayout"
  Identifier "layout"
  Screen "screen"
EndSection
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
)";

}  // namespace

bool XServer::xvfbInstalled() { return onPath("Xvfb"); }

bool XServer::xorgDummyInstalled() {
    return onPath("Xorg") && (access("/usr/lib/xorg/modules/drivers/dummy_drv.so", R_OK) == 0 ||
                              access("/usr/lib64/xorg/modules/drivers/dummy_drv.so", R_OK) == 0);
}

std::string XServer::missing() {
    std::string text;
    if (!xvfbInstalled()) text += "Xvfb is not installed (Debian package xvfb). ";
    if (!xorgDummyInstalled())
        text += "Xorg or its dummy driver is not installed (xserver-xorg-core, xserver-xorg-video-dummy). ";
    return text.empty() ? "the X server did not start" : text;
}

std::unique_ptr<XServer> XServer::xvfb(int width, int height) {
    if (!xvfbInstalled()) return nullptr;
    std::string dir = makeTempDir();
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // Without -noreset the server starts afresh each time its last client
    // leaves, and a client connecting meanwhile is turned away.
    return start(
        {"Xvfb", "-displayfd", std::to_string(kDisplayFd), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
        dir);
}

std::unique_ptr<XServer> XServer::xorgDummy() {
    if (!xorgDummyInstalled()) return nullptr;
    std::string dir = makeTempDir();
    if (dir.empty()) return nullptr;
    std::ofstream(dir + "/xorg.conf") << kDummyConfig;
    std::filesystem::create_directory(dir + "/conf.d");
    return start({"Xorg", "-config", dir + "/xorg.conf", "-configdir", dir + "/conf.d", "-noreset", "-nolisten", "tcp",
                  "-displayfd", std::to_string(kDisplayFd), "-logfile", dir + "/xorg.log"},
                 dir);
}

std::unique_ptr<XServer> XServer::start(std::vector<std::string> args, const std::string& directory) {
    int fds[2];
    if (pipe(fds) != 0) return nullptr;
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string logPath = directory.empty() ? "/dev/null" : directory + "/server.log";
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return nullptr;
    }
    if (pid == 0) {
        // Own process group, so the server outlives no test by being a
        // stray child of something else.
        setpgid(0, 0);
        // The read end may itself sit on the descriptor the server writes
        // to; dup2 then replaces it, so it must not be closed afterwards.
        if (fds[0] != kDisplayFd) close(fds[0]);
        dup2(fds[1], kDisplayFd);
        if (fds[1] != kDisplayFd) close(fds[1]);
        int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (log >= 0) {
            dup2(log, 1);
            dup2(log, 2);
            close(log);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    std::unique_ptr<XServer> server(new XServer());
    server->pid_ = pid;
    server->directory_ = directory;
    std::string number;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    while (number.find('\n') == std::string::npos) {
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        if (left <= 0) break;
        pollfd wait{fds[0], POLLIN, 0};
        if (poll(&wait, 1, left) <= 0) break;
        char buffer[32];
        ssize_t n = read(fds[0], buffer, sizeof(buffer));
        if (n <= 0) break;
        number.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    size_t end = number.find('\n');
    if (end == std::string::npos || end == 0) return nullptr;  // the destructor stops what was started
    server->display_ = ":" + number.substr(0, end);
    return server;
}

XServer::~XServer() {
    kill();
    if (!directory_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
}

void XServer::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::kill(pid_, SIGCONT);  // a stopped server takes its SIGTERM only when it runs
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

void XServer::stop() const {
    if (pid_ > 0) ::kill(pid_, SIGSTOP);
}

void XServer::resume() const {
    if (pid_ > 0) ::kill(pid_, SIGCONT);
}

void XServer::becomeDisplay() const { setenv("DISPLAY", display_.c_str(), 1); }

int XServer::runClient(const std::vector<std::string>& args) const {
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string displayVar = "DISPLAY=" + display_;
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        putenv(displayVar.data());
        int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) dup2(quiet, 1);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

XClient::XClient(const std::string& display) {
    int screenNumber = 0;
    c_ = xcb_connect(display.c_str(), &screenNumber);
    if (xcb_connection_has_error(c_) != 0) return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c_));
    for (int i = 0; i < screenNumber && it.rem > 0; ++i) xcb_screen_next(&it);
    root_ = it.data->root;
    xcb_test_get_version_reply_t* test = xcb_test_get_version_reply(c_, xcb_test_get_version(c_, 2, 1), nullptr);
    std::free(test);
    xcb_xfixes_query_version_reply_t* fixes =
        xcb_xfixes_query_version_reply(c_, xcb_xfixes_query_version(c_, 5, 0), nullptr);
    std::free(fixes);
}

XClient::~XClient() {
    if (c_ != nullptr) xcb_disconnect(c_);
}

bool XClient::connected() const { return c_ != nullptr && xcb_connection_has_error(c_) == 0; }

void XClient::fill(int x, int y, int width, int height, std::uint32_t rgb) {
    xcb_gcontext_t gc = xcb_generate_id(c_);
    std::uint32_t values[] = {rgb, XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS};
    xcb_create_gc(c_, gc, root_, XCB_GC_FOREGROUND | XCB_GC_SUBWINDOW_MODE, values);
    xcb_rectangle_t rect{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(width),
                         static_cast<uint16_t>(height)};
    xcb_poly_fill_rectangle(c_, root_, gc, 1, &rect);
    xcb_free_gc(c_, gc);
    sync();
}

void XClient::showWindow(int x, int y, int width, int height, std::uint32_t rgb) {
    xcb_window_t window = xcb_generate_id(c_);
    // The server's default visual is 24-bit TrueColor: the pixel is the colour.
    std::uint32_t values[] = {rgb, 1};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window, root_, static_cast<int16_t>(x), static_cast<int16_t>(y),
                      static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c_, window);
    sync();
}

void XClient::movePointer(int x, int y) {
    xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, static_cast<int16_t>(x),
                        static_cast<int16_t>(y), 0);
    sync();
}

void XClient::setRootCursor(int glyph) {
    xcb_font_t font = xcb_generate_id(c_);
    xcb_open_font(c_, font, 6, "cursor");
    xcb_cursor_t cursor = xcb_generate_id(c_);
    xcb_create_glyph_cursor(c_, cursor, font, font, static_cast<uint16_t>(glyph), static_cast<uint16_t>(glyph + 1), 0,
                            0, 0, 0xFFFF, 0xFFFF, 0xFFFF);
    std::uint32_t value = cursor;
    xcb_change_window_attributes(c_, root_, XCB_CW_CURSOR, &value);
    xcb_free_cursor(c_, cursor);
    xcb_close_font(c_, font);
    sync();
}

void XClient::sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

XClient::CursorImage XClient::cursor() {
    CursorImage image;
    xcb_xfixes_get_cursor_image_reply_t* reply =
        xcb_xfixes_get_cursor_image_reply(c_, xcb_xfixes_get_cursor_image(c_), nullptr);
    if (reply == nullptr) return image;
    image.width = reply->width;
    image.height = reply->height;
    image.hotX = reply->xhot;
    image.hotY = reply->yhot;
    image.x = reply->x;
    image.y = reply->y;
    const std::uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(reply);
    image.argb.assign(pixels, pixels + xcb_xfixes_get_cursor_image_cursor_image_length(reply));
    std::free(reply);
    return image;
}
