// What the outputs of every capture source check alike at the DXGI surface
// before a source's own work, in the order DXGI's callers see it. What the
// duplications share is their base class (duplication_base.h).
#pragma once

#include "platform/dxgi.h"

namespace platform::dxgi {

// IDXGIOutput1::DuplicateOutput up to the making of the duplication: S_OK
// when `device` is a Direct3D 11 device and *duplication has been cleared.
HRESULT checkDuplicateOutput(IUnknown* device, IDXGIOutputDuplication** duplication);

}  // namespace platform::dxgi
