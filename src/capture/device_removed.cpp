// A driver update or a GPU reset takes the device away for good: every
// later call on it fails the same way, so the capture would stand still and
// the tablet keep a frozen picture. The connection ends instead (exit code
// 0), and the launcher's next process starts on a new device.
#include "app/log.h"
#include "app/sender.h"

bool Sender::deviceRemoved(HRESULT hr) {
    if (hr != DXGI_ERROR_DEVICE_REMOVED && hr != DXGI_ERROR_DEVICE_RESET) return false;
    if (!deviceLost) {
        // The device says why; a device that does not know gives the call's
        // own status.
        HRESULT reason = d3dDevice ? d3dDevice->GetDeviceRemovedReason() : S_OK;
        if (SUCCEEDED(reason)) reason = hr;
        logf("the graphics device was removed (0x%08lx)", statusText(reason));
        deviceLost = true;
    }
    return true;
}
