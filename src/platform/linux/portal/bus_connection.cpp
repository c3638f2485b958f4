#include "platform/linux/portal/bus_connection.h"

#include "text/escape_controls.h"

namespace platform::portal {

namespace {

gboolean onTimeout(void* data) {
    *static_cast<bool*>(data) = true;
    return G_SOURCE_REMOVE;
}

}  // namespace

GDBusConnection* openPrivateSessionBus(GError** error) {
    char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, error);
    if (address == nullptr) return nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, error);
    g_free(address);
    return bus;
}

std::string takeErrorText(GError* error) {
    std::string text = error != nullptr ? escapeControls(error->message) : "no answer";
    if (error != nullptr) g_error_free(error);
    return text;
}

void setFlagOnSignal(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*, void* data) {
    *static_cast<bool*>(data) = true;
}

guint subscribeInContext(GDBusConnection* bus, GMainContext* context, const char* sender, const char* interface,
                         const char* member, const char* path, GDBusSignalCallback handler, void* data) {
    g_main_context_push_thread_default(context);
    const guint subscription = g_dbus_connection_signal_subscribe(bus, sender, interface, member, path, nullptr,
                                                                  G_DBUS_SIGNAL_FLAGS_NONE, handler, data, nullptr);
    g_main_context_pop_thread_default(context);
    return subscription;
}

void handlePending(GMainContext* context) {
    while (g_main_context_iteration(context, FALSE)) {
    }
}

void handleUntil(GMainContext* context, int waitMs, const std::function<bool()>& done) {
    bool timedOut = false;
    GSource* timer = g_timeout_source_new(static_cast<unsigned>(waitMs > 0 ? waitMs : 0));
    g_source_set_callback(timer, onTimeout, &timedOut, nullptr);
    g_source_attach(timer, context);
    while (!done() && !timedOut) g_main_context_iteration(context, TRUE);
    g_source_destroy(timer);
    g_source_unref(timer);
}

}  // namespace platform::portal
