// A DXGI output standing for one monitor the desktop portal shares.
#pragma once

#include "platform/linux/d3d/dxgi_tree.h"
#include "platform/linux/portal/portal_capture_source.h"

namespace platform::dxgi {

class PortalOutput final : public OutputBase {
public:
    PortalOutput(portal::PortalSource& source, std::size_t index, const portal::Stream& stream, std::wstring name);

    HRESULT GetDesc(DXGI_OUTPUT_DESC* desc) override;
    HRESULT DuplicateOutput(IUnknown* device, IDXGIOutputDuplication** duplication) override;

private:
    portal::PortalSource& source_;
    std::size_t index_;
    std::wstring name_;
    RECT rect_;
};

// The name a shared monitor has in the list: the portal does not tell which
// of the desktop's monitors it shares, only the one the person picked.
std::wstring portalOutputName(std::size_t index);

}  // namespace platform::dxgi
