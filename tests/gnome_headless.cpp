#include "gnome_headless.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdarg>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <thread>

namespace {

constexpr int kStartTimeoutMs = 30000;
constexpr const char* kDisplayName = "vym-wayland";
constexpr const char* kRemoteDesktop = "org.gnome.Mutter.RemoteDesktop";
// Linux's code of the left mouse button.
constexpr int kLeftButton = 0x110;

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        if (access((dirs.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

bool installed() {
    for (const char* p : {"dbus-daemon", "pipewire", "wireplumber", "mutter"})
        if (!onPath(p)) return false;
    return access("/usr/libexec/xdg-desktop-portal", X_OK) == 0 &&
           access("/usr/libexec/xdg-desktop-portal-gnome", X_OK) == 0;
}

bool waitFor(const std::string& path, pid_t watched) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (access(path.c_str(), F_OK) == 0) return true;
        int status = 0;
        if (waitpid(watched, &status, WNOHANG) == watched) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void stopProcess(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

std::string GnomeHeadless::missing() {
    if (!installed())
        return "mutter, PipeWire, WirePlumber or the desktop portal is not installed (scripts/install-deps.sh)";
    return "the headless GNOME desktop did not start";
}

std::vector<std::string> GnomeHeadless::environment() const {
    return {"WAYLAND_DISPLAY=" + socket_,         "DBUS_SESSION_BUS_ADDRESS=" + bus_, "XDG_RUNTIME_DIR=" + runtime_,
            "XDG_STATE_HOME=" + stateDirectory(), "XDG_CURRENT_DESKTOP=GNOME",        "XDG_SESSION_TYPE=wayland"};
}

pid_t GnomeHeadless::spawn(const std::vector<std::string>& args, const std::string& log, bool withDisplay) {
    std::vector<std::string> env = {"DBUS_SESSION_BUS_ADDRESS=" + bus_,  "XDG_RUNTIME_DIR=" + runtime_,
                                    "XDG_CURRENT_DESKTOP=GNOME",         "XDG_SESSION_TYPE=wayland",
                                    "PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + directory_,
                                    "GSETTINGS_BACKEND=memory"};
    // Activated services (the portal and its back end) take the bus
    // daemon's own environment, so the compositor's display is named there;
    // the compositor itself must not think it runs inside another.
    if (withDisplay) env.push_back("WAYLAND_DISPLAY=" + socket_);
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        std::vector<std::string> copy = args;
        std::vector<char*> argv, envp;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    pids_.push_back(pid);
    return pid;
}

std::unique_ptr<GnomeHeadless> GnomeHeadless::start() {
    if (!installed()) return nullptr;
    std::unique_ptr<GnomeHeadless> g(new GnomeHeadless());
    char pattern[] = "/tmp/vym-gnome-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return nullptr;
    g->directory_ = pattern;
    g->runtime_ = g->directory_ + "/run";
    if (mkdir(g->runtime_.c_str(), 0700) != 0) return nullptr;
    const std::string busPath = g->directory_ + "/bus";
    g->bus_ = "unix:path=" + busPath;
    g->socket_ = g->runtime_ + "/" + kDisplayName;
    const std::string log = g->directory_ + "/desktop.log";

    pid_t bus = g->spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + g->bus_}, log, true);
    if (!waitFor(busPath, bus)) return nullptr;
    g->pipewire_ = g->spawn({"pipewire"}, log, true);
    if (!waitFor(g->runtime_ + "/pipewire-0", g->pipewire_)) return nullptr;
    g->wireplumber_ = g->spawn({"wireplumber"}, log, true);
    pid_t mutter = g->mutter_ =
        g->spawn({"mutter", "--headless", "--virtual-monitor", std::to_string(kWidth) + "x" + std::to_string(kHeight),
                  "--wayland", "--no-x11", std::string("--wayland-display=") + kDisplayName},
                 log, false);
    if (!waitFor(g->socket_, mutter)) return nullptr;

    GError* error = nullptr;
    g->connection_ = g_dbus_connection_new_for_address_sync(
        g->bus_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (g->connection_ == nullptr) {
        g_clear_error(&error);
        return nullptr;
    }
    // The remote-desktop session is ours for the test's life: the
    // compositor ends it when its owner leaves the bus.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    while (g->remoteSession_.empty() && std::chrono::steady_clock::now() < deadline) {
        GVariant* reply = g_dbus_connection_call_sync(g->connection_, kRemoteDesktop, "/org/gnome/Mutter/RemoteDesktop",
                                                      kRemoteDesktop, "CreateSession", nullptr, G_VARIANT_TYPE("(o)"),
                                                      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (reply != nullptr) {
            const char* path = nullptr;
            g_variant_get(reply, "(&o)", &path);
            g->remoteSession_ = path;
            g_variant_unref(reply);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    if (g->remoteSession_.empty() || !g->remoteCall("Start", "()")) return nullptr;
    // Where the pointer starts is the compositor's choice; from the top-left
    // corner on, every move is known.
    if (!g->remoteCall("NotifyPointerMotionRelative", "(dd)", -10.0 * kWidth, -10.0 * kHeight)) return nullptr;
    return g;
}

GnomeHeadless::~GnomeHeadless() {
    if (connection_ != nullptr) {
        if (!remoteSession_.empty()) remoteCall("Stop", "()");
        g_object_unref(connection_);
    }
    // Newest first; the bus goes last, and the services it started end with it.
    for (auto it = pids_.rbegin(); it != pids_.rend(); ++it) stopProcess(*it);
    std::error_code ignored;
    if (!directory_.empty()) std::filesystem::remove_all(directory_, ignored);
}

bool GnomeHeadless::remoteCall(const char* method, const char* signature, ...) {
    va_list args;
    va_start(args, signature);
    GVariant* parameters = g_variant_new_va(signature, nullptr, &args);
    va_end(args);
    GVariant* reply = g_dbus_connection_call_sync(connection_, kRemoteDesktop, remoteSession_.c_str(),
                                                  "org.gnome.Mutter.RemoteDesktop.Session", method, parameters, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply == nullptr) return false;
    g_variant_unref(reply);
    return true;
}

bool GnomeHeadless::movePointer(int x, int y) {
    bool ok = remoteCall("NotifyPointerMotionRelative", "(dd)", static_cast<double>(x - pointerX_),
                         static_cast<double>(y - pointerY_));
    if (ok) {
        pointerX_ = x;
        pointerY_ = y;
    }
    return ok;
}

bool GnomeHeadless::click() {
    bool ok = remoteCall("NotifyPointerButton", "(ib)", kLeftButton, TRUE);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return remoteCall("NotifyPointerButton", "(ib)", kLeftButton, FALSE) && ok;
}

bool GnomeHeadless::clickAt(int dx, int dy) {
    const int width = quarter_ ? kHeight : kWidth;
    const int height = quarter_ ? kWidth : kHeight;
    bool ok = movePointer(width / 2 + dx, height / 2 + dy);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ok = click() && ok;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    return ok;
}

// The dialog of xdg-desktop-portal-gnome 43 at scale 1: the monitor's row
// just below the middle, Share at the top right, Cancel at the top left.
bool GnomeHeadless::acceptShareDialog() { return clickAt(0, 24) && clickAt(212, -127); }
bool GnomeHeadless::cancelShareDialog() { return clickAt(-211, -127); }

bool GnomeHeadless::rotate(bool quarter) {
    GVariant* state =
        g_dbus_connection_call_sync(connection_, "org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
                                    "org.gnome.Mutter.DisplayConfig", "GetCurrentState", nullptr, nullptr,
                                    G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (state == nullptr) return false;
    std::uint32_t serial = 0;
    g_variant_get_child(state, 0, "u", &serial);
    g_variant_unref(state);
    const std::string mode = std::to_string(kWidth) + "x" + std::to_string(kHeight) + "@60.000";
    GVariant* monitors =
        g_variant_new_parsed("[(0, 0, 1.0, %u, true, [('Meta-0', %s, @a{sv} {})])]", quarter ? 1u : 0u, mode.c_str());
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
        "org.gnome.Mutter.DisplayConfig", "ApplyMonitorsConfig",
        g_variant_new("(uu@a(iiduba(ssa{sv}))@a{sv})", serial, 1u, monitors, g_variant_new_parsed("@a{sv} {}")),
        nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply == nullptr) return false;
    g_variant_unref(reply);
    quarter_ = quarter;
    // The new layout may have moved the pointer; from the corner on, every
    // move is known again.
    if (!remoteCall("NotifyPointerMotionRelative", "(dd)", -10.0 * kWidth, -10.0 * kHeight)) return false;
    pointerX_ = 0;
    pointerY_ = 0;
    return true;
}

std::vector<std::string> GnomeHeadless::monitors() {
    std::vector<std::string> found;
    GVariant* state =
        g_dbus_connection_call_sync(connection_, "org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
                                    "org.gnome.Mutter.DisplayConfig", "GetCurrentState", nullptr, nullptr,
                                    G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (state == nullptr) return found;
    // (serial, monitors a((ssss)a(siiddada{sv})a{sv}), logical monitors
    // a(iiduba(ssss)a{sv}), properties)
    GVariant* monitorList = g_variant_get_child_value(state, 1);
    GVariant* logicalList = g_variant_get_child_value(state, 2);
    for (gsize i = 0; i < g_variant_n_children(monitorList); ++i) {
        GVariant* monitor = g_variant_get_child_value(monitorList, i);
        const char* connector = nullptr;
        GVariant* identity = g_variant_get_child_value(monitor, 0);  // (connector, vendor, product, serial)
        g_variant_get_child(identity, 0, "&s", &connector);
        std::string entry = connector;
        GVariant* modes = g_variant_get_child_value(monitor, 1);
        for (gsize m = 0; m < g_variant_n_children(modes); ++m) {
            GVariant* mode = g_variant_get_child_value(modes, m);
            int width = 0, height = 0;
            g_variant_get_child(mode, 1, "i", &width);
            g_variant_get_child(mode, 2, "i", &height);
            GVariant* properties = g_variant_get_child_value(mode, 6);
            gboolean current = FALSE;
            if (g_variant_lookup(properties, "is-current", "b", &current) && current)
                entry += " " + std::to_string(width) + "x" + std::to_string(height);
            g_variant_unref(properties);
            g_variant_unref(mode);
        }
        // Its place: the logical monitor that holds it.
        for (gsize l = 0; l < g_variant_n_children(logicalList); ++l) {
            GVariant* logical = g_variant_get_child_value(logicalList, l);
            int x = 0, y = 0;
            g_variant_get_child(logical, 0, "i", &x);
            g_variant_get_child(logical, 1, "i", &y);
            GVariant* members = g_variant_get_child_value(logical, 5);
            for (gsize k = 0; k < g_variant_n_children(members); ++k) {
                const char* member = nullptr;
                GVariant* memberIdentity = g_variant_get_child_value(members, k);
                g_variant_get_child(memberIdentity, 0, "&s", &member);
                if (member != nullptr && entry.rfind(member, 0) == 0 && entry[std::strlen(member)] == ' ')
                    entry += "+" + std::to_string(x) + "+" + std::to_string(y);
                g_variant_unref(memberIdentity);
            }
            g_variant_unref(members);
            g_variant_unref(logical);
        }
        found.push_back(entry);
        g_variant_unref(modes);
        g_variant_unref(identity);
        g_variant_unref(monitor);
    }
    g_variant_unref(logicalList);
    g_variant_unref(monitorList);
    g_variant_unref(state);
    return found;
}

void GnomeHeadless::stopPipeWire() {
    for (pid_t* pid : {&wireplumber_, &pipewire_}) {
        stopProcess(*pid);
        std::erase(pids_, *pid);
        *pid = -1;
    }
}

bool GnomeHeadless::killPortalBackEnd() {
    // Started by the bus, not by us: its process ID is the bus's to tell.
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetConnectionUnixProcessID", g_variant_new("(s)", "org.freedesktop.impl.portal.desktop.gnome"),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply == nullptr) return false;
    std::uint32_t pid = 0;
    g_variant_get(reply, "(u)", &pid);
    g_variant_unref(reply);
    return pid > 0 && kill(static_cast<pid_t>(pid), SIGKILL) == 0;
}

void GnomeHeadless::killCompositor() {
    if (mutter_ <= 0) return;
    kill(mutter_, SIGKILL);
    int status = 0;
    waitpid(mutter_, &status, 0);
    pids_.erase(std::remove(pids_.begin(), pids_.end(), mutter_), pids_.end());
    mutter_ = -1;
}
