// The desktop portal's screen sharing as a capture source, for Wayland
// compositors without the screen-copy protocol (GNOME, KDE and others):
// the monitor the portal shares is the adapter's one output, its PipeWire
// stream the duplication, its pointer metadata the pointer. The session is
// started when the outputs are first asked for, with the kept restore token
// so the dialog appears only the first time; a session the compositor
// closes is started again for the next duplication.
#pragma once

#include <memory>
#include <string>

#include "platform/linux/d3d/capture_source.h"
#include "platform/linux/portal/pipewire_capture.h"
#include "platform/linux/portal/portal_session.h"

namespace platform::portal {

class PortalSource final : public dxgi::CaptureSource, private cursor::Source {
public:
    ~PortalSource() override;

    bool outputs(std::wstring& adapterDescription, UINT& vendorId, std::vector<IDXGIOutput1*>& out) override;
    cursor::Source& pointer() override { return *this; }

    // The shared monitor `index` as it lies now; false without a session.
    bool stream(std::size_t index, Stream& out);
    // A duplication of the shared monitor `index`, starting a new session
    // first when the last one was closed.
    HRESULT duplicate(std::size_t index, IDXGIOutputDuplication** out);

private:
    bool current(POINT& position, bool& showing, std::uint32_t& serial) override;
    bool image(std::uint32_t serial, cursor::Image& out) override;
    // A running session, started anew when there is none or it was closed;
    // a failure is logged once until it changes.
    bool ensureSession();
    void report(const std::string& failure);

    std::shared_ptr<Session> session_;
    int pipeWireFd_ = -1;  // opened with the session, for its first duplication
    std::string lastFailure_;
    PointerState pointer_;
    POINT origin_{0, 0};  // where the duplicated monitor lies
};

}  // namespace platform::portal
