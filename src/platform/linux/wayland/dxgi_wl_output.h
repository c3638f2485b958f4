// A DXGI output standing for one output of a wlroots compositor.
#pragma once

#include <memory>
#include <string>

#include "platform/linux/d3d/dxgi_tree.h"
#include "platform/linux/wayland/wl_connection.h"

namespace platform::dxgi {

class WlOutput final : public OutputBase {
public:
    // Listed as `listedName` when one is given (the tablet's monitor), else
    // by the compositor's name.
    WlOutput(std::shared_ptr<wl::Connection> connection, const wl::Output& output, std::wstring listedName = {});

    // Asks the compositor again, so that a caller sees where the output lies
    // now; fails (keeping the last known place) when it is gone.
    HRESULT GetDesc(DXGI_OUTPUT_DESC* desc) override;
    HRESULT DuplicateOutput(IUnknown* device, IDXGIOutputDuplication** duplication) override;

private:
    std::shared_ptr<wl::Connection> connection_;
    std::wstring name_;  // the compositor's
    std::wstring listedName_;
    RECT rect_{};
};

RECT placeOf(const wl::Output& output);

}  // namespace platform::dxgi
