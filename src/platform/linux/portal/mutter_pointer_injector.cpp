#include "platform/linux/portal/mutter_pointer_injector.h"

#include <gio/gio.h>

#include <cstdint>

namespace platform::portal {

namespace {

constexpr const char* kRemoteDesktop = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* kRemoteSessionInterface = "org.gnome.Mutter.RemoteDesktop.Session";
// The kernel's codes for the buttons (linux/input-event-codes.h), which is
// what mutter's button calls take.
constexpr std::int32_t kBtnLeft = 0x110;
constexpr std::int32_t kBtnRight = 0x111;
constexpr std::int32_t kBtnMiddle = 0x112;
// NotifyPointerAxis's flags: the scroll comes from fingers (smooth, in
// pixels), and this call ends one scroll event.
constexpr std::uint32_t kAxisFinish = 1u << 0;
constexpr std::uint32_t kAxisSourceFinger = 1u << 2;

class MutterPointerInjector final : public PointerInjector {
public:
    MutterPointerInjector(GDBusConnection* bus, std::string session, std::string stream)
        : bus_(G_DBUS_CONNECTION(g_object_ref(bus))), session_(std::move(session)), stream_(std::move(stream)) {}
    ~MutterPointerInjector() override { g_object_unref(bus_); }
    MutterPointerInjector(const MutterPointerInjector&) = delete;
    MutterPointerInjector& operator=(const MutterPointerInjector&) = delete;

    void moveTo(LONG x, LONG y) override {
        // mutter clamps a position on a stream to that stream's monitor.
        send("NotifyPointerMotionAbsolute",
             g_variant_new("(sdd)", stream_.c_str(), static_cast<double>(x), static_cast<double>(y)));
    }

    void button(InjectedButton which, bool down) override {
        const std::int32_t code = which == InjectedButton::Left    ? kBtnLeft
                                  : which == InjectedButton::Right ? kBtnRight
                                                                   : kBtnMiddle;
        send("NotifyPointerButton", g_variant_new("(ib)", code, down ? TRUE : FALSE));
    }

    void wheel(double right, double down) override {
        if (right == 0 && down == 0) return;
        send("NotifyPointerAxis", g_variant_new("(ddu)", right, down, kAxisSourceFinger | kAxisFinish));
    }

    bool flush() override {
        if (g_dbus_connection_is_closed(bus_)) return false;
        return g_dbus_connection_flush_sync(bus_, nullptr, nullptr) != FALSE;
    }

private:
    // Without a callback, the call goes out asking for no reply: the
    // pointer is never held up by a round trip, and the calls keep their
    // order on the one connection.
    void send(const char* method, GVariant* parameters) {
        g_dbus_connection_call(bus_, kRemoteDesktop, session_.c_str(), kRemoteSessionInterface, method, parameters,
                               nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    }

    GDBusConnection* bus_;
    std::string session_;
    std::string stream_;
};

}  // namespace

std::unique_ptr<PointerInjector> makeMutterPointerInjector(GDBusConnection* bus, const std::string& session,
                                                           const std::string& stream) {
    return std::make_unique<MutterPointerInjector>(bus, session, stream);
}

}  // namespace platform::portal
