// A simulated pointer for tests. While a `sim::Pointer` exists,
// GetCursorInfo, GetIconInfo and DrawIconEx see it instead of the X
// server's pointer.
//
//     sim::Pointer pointer;
//     pointer.solidShape(16, 16, 0xFFFFFFFF, 8, 8).at(2000, 100);
//     pointer.hide();
//
// Each new shape gets a new cursor handle; earlier shapes stay known, so a
// handle seen before keeps its image and hot spot.
#pragma once

#include <map>
#include <vector>

#include "platform/dxgi_backend.h"

namespace sim {

class Pointer final : public platform::cursor::Source {
public:
    Pointer();
    ~Pointer();
    Pointer(const Pointer&) = delete;
    Pointer& operator=(const Pointer&) = delete;

    // A new shape: `argb` premultiplied, 0xAARRGGBB, row by row.
    Pointer& shape(int width, int height, std::vector<std::uint32_t> argb, int hotX, int hotY);
    // A new shape of one colour.
    Pointer& solidShape(int width, int height, std::uint32_t argb, int hotX, int hotY);
    // Back to a shape made before, by its handle.
    Pointer& useShape(HCURSOR handle);
    Pointer& at(int x, int y);
    Pointer& hide();
    Pointer& show();

    // The handle of the current shape.
    HCURSOR handle() const;

    bool current(POINT& position, bool& showing, std::uint32_t& serial) override;
    bool image(std::uint32_t serial, platform::cursor::Image& out) override;

private:
    std::map<std::uint32_t, platform::cursor::Image> shapes_;
    std::uint32_t serial_ = 0;
    POINT position_{0, 0};
    bool showing_ = true;
};

}  // namespace sim
