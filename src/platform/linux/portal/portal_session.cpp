#include "platform/linux/portal/portal_session.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/linux/portal/bus_connection.h"

namespace platform::portal {

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kScreenCast = "org.freedesktop.portal.ScreenCast";
// The bus names of the desktops' portal back ends share this beginning.
constexpr const char* kBackEndPrefix = "org.freedesktop.impl.portal.desktop.";

// SelectSources values.
constexpr std::uint32_t kMonitor = 1;
constexpr std::uint32_t kCursorEmbedded = 2;
constexpr std::uint32_t kCursorMetadata = 4;
constexpr std::uint32_t kPersistUntilRevoked = 2;
// A Response's code other than success (0) and the person's cancel (1).
constexpr std::uint32_t kOtherFailure = 2;

// Every step but Start answers at once; Start waits for the person at the
// dialog, who may take a while (Session::kDialogMs).
constexpr int kStepMs = 30'000;

void onResponse(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                void* data) {
    auto* answer = static_cast<Session::Answer*>(data);
    if (answer->arrived) return;
    answer->arrived = true;
    g_variant_get(parameters, "(u@a{sv})", &answer->response, &answer->results);
}

// A portal service that leaves the bus: the front end, or one of the back
// ends behind it (the desktop's own, which asks the compositor for the
// stream). The session went with it, though no Closed signal says so.
void onNameOwnerChanged(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                        void* data) {
    const char* name = nullptr;
    const char* oldOwner = nullptr;
    const char* newOwner = nullptr;
    g_variant_get(parameters, "(&s&s&s)", &name, &oldOwner, &newOwner);
    if (*oldOwner == '\0' || *newOwner != '\0') return;
    if (std::strcmp(name, kPortal) == 0 || g_str_has_prefix(name, kBackEndPrefix)) *static_cast<bool*>(data) = true;
}

// The portal's property, or 0 when it cannot be read.
std::uint32_t portalProperty(GDBusConnection* bus, const char* name) {
    GVariant* reply = g_dbus_connection_call_sync(bus, kPortal, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
                                                  g_variant_new("(ss)", kScreenCast, name), G_VARIANT_TYPE("(v)"),
                                                  G_DBUS_CALL_FLAGS_NONE, kStepMs, nullptr, nullptr);
    if (reply == nullptr) return 0;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    std::uint32_t result = g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32) ? g_variant_get_uint32(value) : 0;
    g_variant_unref(value);
    g_variant_unref(reply);
    return result;
}

}  // namespace

Session::~Session() {
    close();
    if (started_.results != nullptr) g_variant_unref(started_.results);
    if (context_ != nullptr) g_main_context_unref(context_);
}

void Session::close() {
    if (bus_ == nullptr) return;
    if (!sessionPath_.empty() && !closed_) {
        GVariant* reply =
            g_dbus_connection_call_sync(bus_, kPortal, sessionPath_.c_str(), "org.freedesktop.portal.Session", "Close",
                                        nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, kStepMs, nullptr, nullptr);
        if (reply != nullptr) g_variant_unref(reply);
    }
    if (closedSignal_ != 0) g_dbus_connection_signal_unsubscribe(bus_, closedSignal_);
    if (ownersSignal_ != 0) g_dbus_connection_signal_unsubscribe(bus_, ownersSignal_);
    if (started_.subscription != 0) g_dbus_connection_signal_unsubscribe(bus_, started_.subscription);
    started_.subscription = 0;
    g_object_unref(bus_);
    bus_ = nullptr;
}

bool Session::ask(const char* method, GVariant* parameters, const std::string& token, Answer& answer,
                  std::string& failure) {
    // The request object's path is known before the call, from our unique
    // name and the token, so the answer cannot arrive before we listen.
    std::string sender = g_dbus_connection_get_unique_name(bus_) + 1;
    for (char& c : sender)
        if (c == '.') c = '_';
    std::string path = std::string(kPortalPath) + "/request/" + sender + "/" + token;
    answer.subscription = subscribeInContext(bus_, context_, nullptr, "org.freedesktop.portal.Request", "Response",
                                             path.c_str(), onResponse, &answer);

    GError* error = nullptr;
    GVariant* reply =
        g_dbus_connection_call_sync(bus_, kPortal, kPortalPath, kScreenCast, method, parameters, G_VARIANT_TYPE("(o)"),
                                    G_DBUS_CALL_FLAGS_NONE, kStepMs, nullptr, &error);
    if (reply != nullptr) {
        g_variant_unref(reply);
        return true;
    }
    failure = std::string("the desktop portal refused ") + method + ": " + takeErrorText(error);
    g_dbus_connection_signal_unsubscribe(bus_, answer.subscription);
    answer.subscription = 0;
    return false;
}

void Session::wait(const Answer& answer, int waitMs) {
    handleUntil(context_, waitMs, [&] { return answer.arrived || closed_; });
}

bool Session::finish(const char* method, Answer& answer, std::string& failure) {
    if (answer.subscription != 0) g_dbus_connection_signal_unsubscribe(bus_, answer.subscription);
    answer.subscription = 0;
    if (!answer.arrived) {
        failure = closed_ ? "the desktop portal closed the screen-sharing session"
                          : std::string("the desktop portal did not answer ") + method;
        return false;
    }
    if (answer.response != 0) {
        failure = answer.response == 1 ? "the screen-sharing dialog was cancelled"
                                       : "the desktop portal refused to share the screen";
        return false;
    }
    return true;
}

bool Session::call(const char* method, GVariant* parameters, const std::string& token, Answer& answer,
                   std::string& failure) {
    if (!ask(method, parameters, token, answer, failure)) return false;
    wait(answer, kStepMs);
    return finish(method, answer, failure);
}

Session::Progress Session::start(const std::string& token, int waitMs, std::string& failure) {
    std::uint32_t cursorModes = 0;
    if (!connect(cursorModes, failure) || !createSession(failure) || !selectSources(token, cursorModes, failure) ||
        !askToStart(failure))
        return Progress::failed;
    return awaitStart(waitMs, failure);
}

std::string Session::nextToken() { return "vym" + std::to_string(getpid()) + "_" + std::to_string(++tokenCount_); }

bool Session::connect(std::uint32_t& cursorModes, std::string& failure) {
    if (context_ == nullptr) context_ = g_main_context_new();
    GError* error = nullptr;
    // A bus connection of our own, not the process-wide shared one, so that
    // its signals are ours alone and it goes with the session.
    bus_ = openPrivateSessionBus(&error);
    if (bus_ == nullptr) {
        failure = "the desktop portal cannot be reached: no session bus (" + takeErrorText(error) + ")";
        return false;
    }
    ownersSignal_ = subscribeInContext(bus_, context_, "org.freedesktop.DBus", "org.freedesktop.DBus",
                                       "NameOwnerChanged", "/org/freedesktop/DBus", onNameOwnerChanged, &closed_);
    std::uint32_t sources = portalProperty(bus_, "AvailableSourceTypes");
    if ((sources & kMonitor) == 0) {
        failure = "the desktop portal offers no screen sharing of monitors";
        return false;
    }
    cursorModes = portalProperty(bus_, "AvailableCursorModes");
    pointerAsMetadata_ = (cursorModes & kCursorMetadata) != 0;
    return true;
}

bool Session::createSession(std::string& failure) {
    std::string requestToken = nextToken();
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(requestToken.c_str()));
    g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(nextToken().c_str()));
    Answer created;
    if (!call("CreateSession", g_variant_new("(a{sv})", &options), requestToken, created, failure)) return false;
    const char* handle = nullptr;
    if (created.results != nullptr) g_variant_lookup(created.results, "session_handle", "&s", &handle);
    if (handle != nullptr) sessionPath_ = handle;
    if (created.results != nullptr) g_variant_unref(created.results);
    if (sessionPath_.empty()) {
        failure = "the desktop portal made no session";
        return false;
    }
    closedSignal_ = subscribeInContext(bus_, context_, nullptr, "org.freedesktop.portal.Session", "Closed",
                                       sessionPath_.c_str(), setFlagOnSignal, &closed_);
    return true;
}

bool Session::selectSources(const std::string& token, std::uint32_t cursorModes, std::string& failure) {
    // One monitor, the pointer beside the frames where the portal can, and
    // permission kept until revoked.
    std::string requestToken = nextToken();
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(requestToken.c_str()));
    g_variant_builder_add(&options, "{sv}", "types", g_variant_new_uint32(kMonitor));
    g_variant_builder_add(&options, "{sv}", "multiple", g_variant_new_boolean(FALSE));
    if ((cursorModes & (kCursorMetadata | kCursorEmbedded)) != 0)
        g_variant_builder_add(&options, "{sv}", "cursor_mode",
                              g_variant_new_uint32(pointerAsMetadata_ ? kCursorMetadata : kCursorEmbedded));
    g_variant_builder_add(&options, "{sv}", "persist_mode", g_variant_new_uint32(kPersistUntilRevoked));
    if (!token.empty()) g_variant_builder_add(&options, "{sv}", "restore_token", g_variant_new_string(token.c_str()));
    Answer selected;
    bool ok = call("SelectSources", g_variant_new("(oa{sv})", sessionPath_.c_str(), &options), requestToken, selected,
                   failure);
    if (selected.results != nullptr) g_variant_unref(selected.results);
    withToken_ = !token.empty();
    if (!ok) refusedToken_ = withToken_ && !closed_;
    return ok;
}

bool Session::askToStart(std::string& failure) {
    // The dialog, or the monitor the token names; its answer is awaited
    // apart, as the person may take a while.
    std::string requestToken = nextToken();
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(requestToken.c_str()));
    if (!ask("Start", g_variant_new("(osa{sv})", sessionPath_.c_str(), "", &options), requestToken, started_, failure))
        return false;
    startDeadlineUs_ = g_get_monotonic_time() + static_cast<std::int64_t>(kDialogMs) * 1000;
    return true;
}

Session::Progress Session::awaitStart(int waitMs, std::string& failure) {
    if (started_.subscription == 0) {
        failure = "the desktop portal was not asked to share the screen";
        return Progress::failed;
    }
    std::int64_t leftMs = (startDeadlineUs_ - g_get_monotonic_time()) / 1000;
    wait(started_, static_cast<int>(std::min<std::int64_t>(waitMs, std::max<std::int64_t>(leftMs, 0))));
    if (!started_.arrived && !closed_ && g_get_monotonic_time() < startDeadlineUs_) return Progress::waiting;
    if (!finish("Start", started_, failure)) {
        refusedToken_ = withToken_ && started_.arrived && started_.response == kOtherFailure;
        return Progress::failed;
    }
    takeStreams(started_.results);
    if (streams_.empty()) {
        failure = "the desktop portal shared no monitor";
        return Progress::failed;
    }
    return Progress::started;
}

void Session::takeStreams(GVariant* results) {
    streams_.clear();
    GVariant* streams =
        results != nullptr ? g_variant_lookup_value(results, "streams", G_VARIANT_TYPE("a(ua{sv})")) : nullptr;
    if (streams != nullptr) {
        GVariantIter iter;
        g_variant_iter_init(&iter, streams);
        std::uint32_t node = 0;
        GVariant* properties = nullptr;
        while (g_variant_iter_next(&iter, "(u@a{sv})", &node, &properties)) {
            Stream s;
            s.node = node;
            g_variant_lookup(properties, "position", "(ii)", &s.x, &s.y);
            g_variant_lookup(properties, "size", "(ii)", &s.width, &s.height);
            streams_.push_back(s);
            g_variant_unref(properties);
        }
        g_variant_unref(streams);
    }
    const char* restore = nullptr;
    if (results != nullptr && g_variant_lookup(results, "restore_token", "&s", &restore)) restoreToken_ = restore;
}

int Session::openPipeWire() {
    if (bus_ == nullptr || sessionPath_.empty()) return -1;
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    GUnixFDList* fds = nullptr;
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
        bus_, kPortal, kPortalPath, kScreenCast, "OpenPipeWireRemote",
        g_variant_new("(oa{sv})", sessionPath_.c_str(), &options), G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE,
        kStepMs, nullptr, &fds, nullptr, nullptr);
    if (reply == nullptr) return -1;
    int handle = -1;
    g_variant_get(reply, "(h)", &handle);
    g_variant_unref(reply);
    int fd = fds != nullptr ? g_unix_fd_list_get(fds, handle, nullptr) : -1;
    if (fds != nullptr) g_object_unref(fds);
    return fd;
}

bool Session::readBusAndSeeClosed() {
    if (context_ != nullptr) handlePending(context_);
    return closed_ || bus_ == nullptr || g_dbus_connection_is_closed(bus_);
}

}  // namespace platform::portal
