#include "platform/linux/portal/bus_connection.h"

#include "text/escape_controls.h"

namespace platform::portal {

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

}  // namespace platform::portal
