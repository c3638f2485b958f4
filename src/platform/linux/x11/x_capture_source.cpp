#include "platform/linux/x11/x_capture_source.h"

#include "platform/kernel.h"
#include "platform/linux/x11/dxgi_x_output.h"
#include "platform/linux/x11/x_cursor_source.h"
#include "platform/linux/x11/x_gpu_vendor.h"
#include "platform/linux/x11/x_monitors.h"

namespace platform::x {

namespace {

std::wstring wideFrom(const std::string& text) {
    std::wstring wide(text.size() + 1, L'\0');
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                static_cast<int>(wide.size()));
    wide.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return wide;
}

}  // namespace

bool XCaptureSource::outputs(std::wstring& adapterDescription, UINT& vendorId, std::vector<IDXGIOutput1*>& out) {
    std::shared_ptr<Connection> connection = Connection::open();
    if (connection == nullptr) return false;
    adapterDescription = L"X display " + wideFrom(displayName());
    vendorId = gpuVendorId(*connection);
    for (const Monitor& monitor : activeMonitors(*connection)) out.push_back(new dxgi::XOutput(connection, monitor));
    return true;
}

cursor::Source& XCaptureSource::pointer() { return serverCursor(); }

}  // namespace platform::x
