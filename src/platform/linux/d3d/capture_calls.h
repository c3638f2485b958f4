// What the outputs and duplications of every capture source do alike at the
// DXGI surface: the argument checks and fault-plan hits that come before a
// source's own work, in the order DXGI's callers see them, and the
// descriptions that differ between sources only in their numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/d3d11.h"
#include "platform/dxgi.h"

namespace platform::dxgi {

// IDXGIOutput::GetDesc's answer for a monitor called `name` at `place` on
// the desktop.
void describeOutput(DXGI_OUTPUT_DESC& desc, const std::wstring& name, const RECT& place);

// IDXGIOutput1::DuplicateOutput up to the making of the duplication: S_OK
// when `device` is a Direct3D 11 device and *duplication has been cleared.
HRESULT checkDuplicateOutput(IUnknown* device, IDXGIOutputDuplication** duplication);

// The duplication's own frame texture: BGRA, width × height, the kind the
// caller copies from into its desktop texture.
D3D11_TEXTURE2D_DESC frameTextureDesc(int width, int height);

// IDXGIOutputDuplication::GetDesc for a BGRA desktop image of width ×
// height pixels in the duplication's own texture, at `refreshHz`.
void describeDuplication(DXGI_OUTDUPL_DESC* desc, int width, int height, UINT refreshHz);

// AcquireNextFrame up to the wait: clears the out-parameters, then S_OK
// unless they are missing, the fault plan fails the call, or a frame is
// still held.
HRESULT checkAcquireNextFrame(DXGI_OUTDUPL_FRAME_INFO* frameInfo, IDXGIResource** desktopResource, bool holding);

// IDXGIOutputDuplication::ReleaseFrame: the frame the caller held goes back;
// a capture lost meanwhile is reported now.
HRESULT releaseFrame(bool& holding, bool lost);

// The one extra interface a duplication answers: IDXGIObject.
HRESULT answerObject(IDXGIObject* self, REFIID riid, void** object);

// A name from the window system (UTF-8) as the wide text of DXGI's names.
std::wstring wideName(std::string_view utf8);

// CLOCK_MONOTONIC, which the capture waits are measured in. Not the
// performance counter: a test's clock moves that one, and the waits on a
// real server's socket must stay real.
std::int64_t monotonicUs();
std::int64_t monotonicMs();

}  // namespace platform::dxgi
