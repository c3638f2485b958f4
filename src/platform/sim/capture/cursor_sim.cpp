/*
 * Acts as the process's cursor source from construction on and answers its queries from state that
 * a test sets. Shapes are kept in a map under their serial, and a handle is that serial cast to
 * HCURSOR, so a handle from handle() can go back in through useShape() and the same number finds
 * the image in image().
 */
#include "platform/sim/capture/cursor_sim.h"

namespace sim {

namespace {
// Shared by every simulated pointer of the process: a handle must never
// name two shapes, or a cache keyed on handles would keep a stale hot spot.
std::uint32_t nextSerial = 0x100;
}  // namespace

Pointer::Pointer() {
    platform::cursor::setSource(this);
    // Starts with one opaque white pixel, so that the first current() already reports a serial
    // image() knows.
    solidShape(1, 1, 0xFFFFFFFF, 0, 0);
}

Pointer::~Pointer() {
    // Another Pointer may have become the source since; it stays installed.
    if (platform::cursor::source() == this) platform::cursor::setSource(nullptr);
}

Pointer& Pointer::shape(int width, int height, std::vector<std::uint32_t> argb, int hotX, int hotY) {
    // Missing pixels become transparent and surplus ones are cut off.
    argb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    platform::cursor::Image image;
    image.serial = nextSerial++;
    image.width = width;
    image.height = height;
    image.hotX = hotX;
    image.hotY = hotY;
    image.argb = std::move(argb);
    serial_ = image.serial;
    shapes_[serial_] = std::move(image);
    return *this;
}

Pointer& Pointer::solidShape(int width, int height, std::uint32_t argb, int hotX, int hotY) {
    return shape(width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height, argb), hotX, hotY);
}

Pointer& Pointer::useShape(HCURSOR handle) {
    auto serial = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(handle));
    // An unknown handle leaves the current shape as it is.
    if (shapes_.count(serial) != 0) serial_ = serial;
    return *this;
}

Pointer& Pointer::at(int x, int y) {
    position_ = POINT{x, y};
    return *this;
}

Pointer& Pointer::hide() {
    showing_ = false;
    return *this;
}

Pointer& Pointer::show() {
    showing_ = true;
    return *this;
}

HCURSOR Pointer::handle() const { return reinterpret_cast<HCURSOR>(static_cast<std::uintptr_t>(serial_)); }

bool Pointer::current(POINT& position, bool& showing, std::uint32_t& serial) {
    position = position_;
    showing = showing_;
    serial = serial_;
    return true;
}

bool Pointer::image(std::uint32_t serial, platform::cursor::Image& out) {
    auto found = shapes_.find(serial);
    if (found == shapes_.end()) return false;
    out = found->second;
    return true;
}

}  // namespace sim
