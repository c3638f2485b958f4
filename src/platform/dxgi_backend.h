// Where CreateDXGIFactory1 and the pointer calls get their world from. The
// shipped program never sets either hook, so it always sees the capture
// source chosen at start-up (linux/d3d/capture_source.h); tests put the
// simulated display or pointer in its place (src/platform/sim) for the
// cases a real window system cannot show.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/dxgi.h"

namespace platform::dxgi {

// Makes the factory that CreateDXGIFactory1 hands out. Same contract as the
// call itself: S_OK and one reference in *factory, or a failure status.
class FactoryBackend {
public:
    virtual HRESULT createFactory(REFIID riid, void** factory) = 0;

protected:
    ~FactoryBackend() = default;
};

// Null puts the capture source back. The hook is not owned.
void setFactoryBackend(FactoryBackend* backend);
FactoryBackend* factoryBackend();

}  // namespace platform::dxgi

namespace platform::cursor {

// One pointer shape: premultiplied ARGB pixels (0xAARRGGBB), row by row,
// and the hot spot from the image's top-left corner.
struct Image {
    std::uint32_t serial = 0;
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    std::vector<std::uint32_t> argb;
};

// The pointer the window-system calls report and draw. `serial` names the
// shape and becomes the cursor handle, so it must not be 0.
class Source {
public:
    // The pointer now: false when the source cannot tell (no display).
    virtual bool current(POINT& position, bool& showing, std::uint32_t& serial) = 0;
    // The shape with this serial; false when it is no longer known.
    virtual bool image(std::uint32_t serial, Image& out) = 0;

protected:
    ~Source() = default;
};

// Null puts the capture source's pointer back. The hook is not owned.
void setSource(Source* source);
Source* source();

// Bitmaps made by GetIconInfo and not yet given to DeleteObject.
int liveBitmaps();

}  // namespace platform::cursor
