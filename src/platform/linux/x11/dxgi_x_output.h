// A DXGI output standing for one RandR monitor of the X server.
#pragma once

#include <memory>
#include <string>

#include "platform/linux/d3d/dxgi_tree.h"
#include "platform/linux/x11/x_monitors.h"

namespace platform::dxgi {

class XOutput final : public OutputBase {
public:
    XOutput(std::shared_ptr<x::Connection> connection, const x::Monitor& monitor);

    // Asks the server again, so that a caller sees where the monitor lies
    // now; fails (keeping the last known place) when the monitor is gone or
    // the server cannot be asked.
    HRESULT GetDesc(DXGI_OUTPUT_DESC* desc) override;
    HRESULT DuplicateOutput(IUnknown* device, IDXGIOutputDuplication** duplication) override;

private:
    std::shared_ptr<x::Connection> connection_;
    x::Monitor monitor_;
};

}  // namespace platform::dxgi
