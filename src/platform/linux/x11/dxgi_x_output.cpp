#include "platform/linux/x11/dxgi_x_output.h"

#include "platform/faults.h"
#include "platform/linux/d3d/capture_calls.h"
#include "platform/linux/d3d/capture_descriptions.h"
#include "platform/linux/x11/dxgi_x_duplication.h"

namespace platform::dxgi {

XOutput::XOutput(std::shared_ptr<x::Connection> connection, const x::Monitor& monitor)
    : connection_(std::move(connection)), monitor_(monitor) {}

HRESULT XOutput::GetDesc(DXGI_OUTPUT_DESC* desc) {
    if (desc == nullptr) return E_INVALIDARG;
    if (HRESULT hr = faults::hit("IDXGIOutput::GetDesc")) return hr;
    x::Monitor now;
    // A server that went away and came back is asked on a new connection;
    // one that hung up is found out before the question goes out.
    connection_->notice();
    if (connection_->broken()) {
        if (std::shared_ptr<x::Connection> again = x::Connection::open()) connection_ = std::move(again);
    }
    bool found = x::findMonitor(*connection_, monitor_.name, now);
    if (!found && connection_->broken() && !connection_->unanswered()) {
        if (std::shared_ptr<x::Connection> again = x::Connection::open()) {
            connection_ = std::move(again);
            found = x::findMonitor(*connection_, monitor_.name, now);
        }
    }
    if (found) monitor_ = now;
    describeOutput(*desc, monitor_.name, monitor_.rect);
    return found ? S_OK : DXGI_ERROR_NOT_CURRENTLY_AVAILABLE;
}

HRESULT XOutput::DuplicateOutput(IUnknown* device, IDXGIOutputDuplication** duplication) {
    if (HRESULT hr = checkDuplicateOutput(device, duplication)) return hr;
    // A connection of its own: the duplication waits on its socket, and its
    // events must not be read by anyone else.
    return XDuplication::create(monitor_.name, duplication);
}

}  // namespace platform::dxgi
