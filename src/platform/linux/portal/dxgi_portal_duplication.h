// Desktop duplication of a monitor the desktop portal shares: its PipeWire
// stream's frames and pointer metadata. A closed session (the portal or its
// back end gone among them), a stream that ends, a compositor that went
// away or a new frame size report DXGI_ERROR_ACCESS_LOST.
#pragma once

#include <memory>

#include "platform/linux/d3d/duplication_base.h"
#include "platform/linux/portal/pipewire_capture.h"
#include "platform/linux/portal/stream_session.h"
#include "platform/linux/wayland/wl_connection.h"

namespace platform::dxgi {

class PortalDuplication final : public DuplicationBase {
public:
    // Takes over `fd` (negative: the user's PipeWire daemon). Fails with
    // DXGI_ERROR_NOT_CURRENTLY_AVAILABLE when the stream gives no first
    // frame. A virtual monitor's stream is asked for `askedWidth` ×
    // `askedHeight`, the size it then takes.
    static HRESULT create(std::shared_ptr<portal::StreamSession> session, int fd, std::uint32_t node,
                          portal::PointerState& pointer, bool pointerAsMetadata, IDXGIOutputDuplication** out,
                          int askedWidth = 0, int askedHeight = 0);

    void GetDesc(DXGI_OUTDUPL_DESC* desc) override;
    HRESULT AcquireNextFrame(UINT timeoutMs, DXGI_OUTDUPL_FRAME_INFO* frameInfo,
                             IDXGIResource** desktopResource) override;

protected:
    ~PortalDuplication() override;

private:
    PortalDuplication(std::shared_ptr<portal::StreamSession> session, portal::PointerState& pointer,
                      bool pointerAsMetadata);
    bool lost();

    std::shared_ptr<portal::StreamSession> session_;
    // A connection of our own to the compositor, only to see it end: PipeWire
    // keeps a stream whose producer died, without frames and without error.
    std::shared_ptr<wl::Connection> compositor_;
    portal::PipeWireCapture capture_;
    bool pointerAsMetadata_;
};

}  // namespace platform::dxgi
