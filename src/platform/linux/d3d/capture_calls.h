// What the outputs and duplications of every capture source do alike at the
// DXGI surface: the argument checks and fault-plan hits that come before a
// source's own work, in the order DXGI's callers see them, and the end of a
// held frame.
#pragma once

#include "platform/dxgi.h"

namespace platform::dxgi {

// IDXGIOutput1::DuplicateOutput up to the making of the duplication: S_OK
// when `device` is a Direct3D 11 device and *duplication has been cleared.
HRESULT checkDuplicateOutput(IUnknown* device, IDXGIOutputDuplication** duplication);

// AcquireNextFrame up to the wait: clears the out-parameters, then S_OK
// unless they are missing, the fault plan fails the call, or a frame is
// still held.
HRESULT checkAcquireNextFrame(DXGI_OUTDUPL_FRAME_INFO* frameInfo, IDXGIResource** desktopResource, bool holding);

// IDXGIOutputDuplication::ReleaseFrame: the frame the caller held goes back;
// a capture lost meanwhile is reported now.
HRESULT releaseFrame(bool& holding, bool lost);

// The one extra interface a duplication answers: IDXGIObject.
HRESULT answerObject(IDXGIObject* self, REFIID riid, void** object);

}  // namespace platform::dxgi
