// The descriptions that the outputs and duplications of every capture
// source give, which differ between sources only in their numbers.
#pragma once

#include <string>

#include "platform/d3d11.h"
#include "platform/dxgi.h"

namespace platform::dxgi {

// IDXGIOutput::GetDesc's answer for a monitor called `name` at `place` on
// the desktop.
void describeOutput(DXGI_OUTPUT_DESC& desc, const std::wstring& name, const RECT& place);

// The duplication's own frame texture: BGRA, width × height, the kind the
// caller copies from into its desktop texture.
D3D11_TEXTURE2D_DESC frameTextureDesc(int width, int height);

// The refresh rate every duplication reports. The sources do not ask the
// window system for a monitor's own rate; 60 Hz is what most monitors run
// at.
constexpr UINT kRefreshHz = 60;

// IDXGIOutputDuplication::GetDesc for a BGRA desktop image of width ×
// height pixels in the duplication's own texture, at kRefreshHz.
void describeDuplication(DXGI_OUTDUPL_DESC* desc, int width, int height);

}  // namespace platform::dxgi
