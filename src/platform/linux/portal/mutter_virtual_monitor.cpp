#include "platform/linux/portal/mutter_virtual_monitor.h"

#include <gio/gio.h>

#include "platform/linux/portal/bus_connection.h"
#include "platform/linux/portal/mutter_pointer_injector.h"

namespace platform::portal {

namespace {

constexpr const char* kMutter = "org.gnome.Mutter.ScreenCast";
constexpr const char* kMutterPath = "/org/gnome/Mutter/ScreenCast";
constexpr const char* kSessionInterface = "org.gnome.Mutter.ScreenCast.Session";
constexpr const char* kStreamInterface = "org.gnome.Mutter.ScreenCast.Stream";
constexpr const char* kRemoteDesktop = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* kRemoteDesktopPath = "/org/gnome/Mutter/RemoteDesktop";
constexpr const char* kRemoteSessionInterface = "org.gnome.Mutter.RemoteDesktop.Session";
// Its cursor mode for the pointer drawn into the frames. mutter 43 sends a
// virtual monitor's pointer as metadata without its bitmap, so the pointer
// could not be drawn from it.
constexpr std::uint32_t kCursorEmbedded = 1;
// mutter answers each call at once; the stream's node comes as soon as the
// session has started.
constexpr int kCallMs = 10'000;
constexpr int kNodeMs = 10'000;

void onStreamAdded(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                   void* data) {
    std::uint32_t node = 0;
    g_variant_get(parameters, "(u)", &node);
    *static_cast<std::uint32_t*>(data) = node;
}

}  // namespace

MutterVirtualMonitor::~MutterVirtualMonitor() {
    stop();
    if (context_ != nullptr) g_main_context_unref(context_);
}

bool MutterVirtualMonitor::start(std::string& reason) {
    context_ = g_main_context_new();
    GError* error = nullptr;
    // A bus connection of our own: its signals are ours alone, and its end
    // (with the process, however it ends) is mutter's sign to remove the
    // monitor.
    bus_ = openPrivateSessionBus(&error);
    if (bus_ == nullptr) {
        reason = "no session bus (" + takeErrorText(error) + ")";
        return false;
    }

    // A remote-desktop session first, when mutter offers one: the screen
    // cast linked to it is what its pointer calls are placed on. Without
    // it the monitor is still made, only without the tablet's input.
    const std::string remoteId = startRemoteDesktop();
    GVariantBuilder sessionProperties;
    g_variant_builder_init(&sessionProperties, G_VARIANT_TYPE_VARDICT);
    if (!remoteId.empty())
        g_variant_builder_add(&sessionProperties, "{sv}", "remote-desktop-session-id",
                              g_variant_new_string(remoteId.c_str()));

    // Only mutter has the service; it is never started for us.
    GVariant* reply = g_dbus_connection_call_sync(bus_, kMutter, kMutterPath, kMutter, "CreateSession",
                                                  g_variant_new("(a{sv})", &sessionProperties), G_VARIANT_TYPE("(o)"),
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallMs, nullptr, &error);
    if (reply == nullptr) {
        const bool absent = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                            g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
        reason = absent ? "only GNOME's mutter makes virtual monitors here, through its screen-cast service, and it is "
                          "not running; KDE's virtual outputs need its DRM back end"
                        : "mutter's screen cast refused a session: " + takeErrorText(error);
        if (absent) g_error_free(error);
        return false;
    }
    const char* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    sessionPath_ = path;
    g_variant_unref(reply);

    closedSignal_ = subscribeInContext(bus_, context_, nullptr, kSessionInterface, "Closed", sessionPath_.c_str(),
                                       setFlagOnSignal, &closed_);

    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&properties, "{sv}", "cursor-mode", g_variant_new_uint32(kCursorEmbedded));
    g_variant_builder_add(&properties, "{sv}", "is-platform", g_variant_new_boolean(TRUE));
    reply = g_dbus_connection_call_sync(bus_, kMutter, sessionPath_.c_str(), kSessionInterface, "RecordVirtual",
                                        g_variant_new("(a{sv})", &properties), G_VARIANT_TYPE("(o)"),
                                        G_DBUS_CALL_FLAGS_NONE, kCallMs, nullptr, &error);
    if (reply == nullptr) {
        reason = "mutter refused a virtual monitor: " + takeErrorText(error);
        return false;
    }
    g_variant_get(reply, "(&o)", &path);
    streamPath_ = path;
    g_variant_unref(reply);
    // Listened for before Start, which makes the stream.
    nodeSignal_ = subscribeInContext(bus_, context_, nullptr, kStreamInterface, "PipeWireStreamAdded",
                                     streamPath_.c_str(), onStreamAdded, &node_);

    // A linked screen cast is started, and stopped, through its
    // remote-desktop session; mutter refuses it its own Start.
    const bool linked = !remoteId.empty();
    reply = g_dbus_connection_call_sync(bus_, linked ? kRemoteDesktop : kMutter,
                                        linked ? remotePath_.c_str() : sessionPath_.c_str(),
                                        linked ? kRemoteSessionInterface : kSessionInterface, "Start", nullptr, nullptr,
                                        G_DBUS_CALL_FLAGS_NONE, kCallMs, nullptr, &error);
    if (reply == nullptr) {
        reason = "mutter did not start the virtual monitor's stream: " + takeErrorText(error);
        return false;
    }
    g_variant_unref(reply);

    handleUntil(context_, kNodeMs, [this] { return node_ != 0 || closed_; });
    if (node_ == 0) {
        reason = closed_ ? "mutter closed the virtual monitor's session" : "mutter gave the virtual monitor no stream";
        return false;
    }
    return true;
}

std::string MutterVirtualMonitor::startRemoteDesktop() {
    GError* error = nullptr;
    GVariant* reply =
        g_dbus_connection_call_sync(bus_, kRemoteDesktop, kRemoteDesktopPath, kRemoteDesktop, "CreateSession", nullptr,
                                    G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallMs, nullptr, &error);
    if (reply == nullptr) {
        noInput_ = "mutter's remote desktop refused a session: " + takeErrorText(error);
        return "";
    }
    const char* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    const std::string remotePath = path;
    g_variant_unref(reply);
    // The screen cast is linked to the session by the session's id, which
    // is one of its properties.
    reply = g_dbus_connection_call_sync(bus_, kRemoteDesktop, remotePath.c_str(), "org.freedesktop.DBus.Properties",
                                        "Get", g_variant_new("(ss)", kRemoteSessionInterface, "SessionId"),
                                        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, kCallMs, nullptr, &error);
    if (reply == nullptr) {
        noInput_ = "mutter's remote desktop gave its session no id: " + takeErrorText(error);
        return "";
    }
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    std::string id;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) id = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    g_variant_unref(reply);
    if (id.empty()) {
        noInput_ = "mutter's remote desktop gave its session no id";
        return "";
    }
    remotePath_ = remotePath;
    return id;
}

void MutterVirtualMonitor::stop() {
    if (bus_ == nullptr) return;
    if (!sessionPath_.empty() && !closed_) {
        const bool linked = !remotePath_.empty();
        GVariant* reply = g_dbus_connection_call_sync(
            bus_, linked ? kRemoteDesktop : kMutter, linked ? remotePath_.c_str() : sessionPath_.c_str(),
            linked ? kRemoteSessionInterface : kSessionInterface, "Stop", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE,
            kCallMs, nullptr, nullptr);
        if (reply != nullptr) g_variant_unref(reply);
    }
    if (closedSignal_ != 0) g_dbus_connection_signal_unsubscribe(bus_, closedSignal_);
    if (nodeSignal_ != 0) g_dbus_connection_signal_unsubscribe(bus_, nodeSignal_);
    closedSignal_ = nodeSignal_ = 0;
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
    bus_ = nullptr;
    closed_ = true;
}

std::unique_ptr<PointerInjector> MutterVirtualMonitor::pointerInjector(std::string& reason) {
    if (bus_ == nullptr || remotePath_.empty()) {
        reason = noInput_;
        return nullptr;
    }
    return makeMutterPointerInjector(bus_, remotePath_, streamPath_);
}

bool MutterVirtualMonitor::readBusAndSeeClosed() {
    if (context_ != nullptr) handlePending(context_);
    return closed_ || bus_ == nullptr || g_dbus_connection_is_closed(bus_);
}

}  // namespace platform::portal
