// The desktop portal's screen sharing as a capture source, for Wayland
// compositors without the screen-copy protocol (GNOME, KDE and others):
// the monitor the portal shares is the adapter's one output, its PipeWire
// stream the duplication, its pointer metadata the pointer. The session is
// started when the outputs are first asked for, with the kept restore token
// so the dialog appears only the first time; a session the compositor
// closes is started again for the next duplication. That new start may show
// the dialog again (a token the portal no longer honours): the duplication
// then waits for the answer only briefly and reports the capture not yet
// available, so that the caller stays free to notice a tablet that left,
// while the request and its dialog stay open for the next attempt.
#pragma once

#include <memory>
#include <string>

#include "platform/linux/d3d/capture_source.h"
#include "platform/linux/portal/mutter_virtual_monitor.h"
#include "platform/linux/portal/pipewire_capture.h"
#include "platform/linux/portal/portal_session.h"

namespace platform::portal {

class PortalSource final : public dxgi::CaptureSource, private cursor::Source {
public:
    ~PortalSource() override;

    bool outputs(std::wstring& adapterDescription, UINT& vendorId, std::vector<IDXGIOutput1*>& out) override;
    cursor::Source& pointer() override { return *this; }
    // On GNOME, a virtual monitor of mutter's own instead of the portal's
    // shared one: from then on it is the one output, and no sharing dialog
    // is shown.
    bool addVirtualMonitor(int width, int height, VirtualMonitor& made, std::string& reason) override;
    void removeVirtualMonitor() override;
    // On the virtual monitor, mutter's remote desktop linked to its screen
    // cast. The portal's shared monitor takes none: its remote desktop is a
    // session of its own whose dialog would have to be answered again.
    std::unique_ptr<PointerInjector> pointerInjector(std::string& reason) override;
    std::string describeVirtualMonitors() override {
        return "can be made on GNOME, by mutter's screen-cast service, and lives as long as the sender that made it; "
               "not on other desktops that share their screen through the portal";
    }

    // The shared monitor `index` as it lies now; false without a session.
    bool stream(std::size_t index, Stream& out);
    // A duplication of the shared monitor `index`, starting a new session
    // first when the last one was closed.
    HRESULT duplicate(std::size_t index, IDXGIOutputDuplication** out);

private:
    bool current(POINT& position, bool& showing, std::uint32_t& serial) override;
    bool image(std::uint32_t serial, cursor::Image& out) override;
    // A running session, started anew when there is none or it was closed,
    // waiting at most `waitMs` for the portal's answer; `waiting` keeps the
    // new session for the next call. A failure is logged once until it
    // changes.
    Session::Progress ensureSession(int waitMs);
    Session::Progress adopt(std::shared_ptr<Session> session, Session::Progress progress, const std::string& failure,
                            int waitMs);
    void report(const std::string& failure);

    std::shared_ptr<Session> session_;
    std::shared_ptr<Session> starting_;  // asked to share, the portal's answer not yet come
    int pipeWireFd_ = -1;                // opened with the session, for its first duplication
    std::string lastFailure_;
    PointerState pointer_;
    POINT origin_{0, 0};  // where the duplicated monitor lies
    std::shared_ptr<MutterVirtualMonitor> virtual_;
    Stream virtualStream_;  // virtual_'s, of the size asked for
};

}  // namespace platform::portal
