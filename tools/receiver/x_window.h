// A plain X window (XCB) that shows the decoded pictures.
#pragma once

#include <cstdint>
#include <vector>

struct xcb_connection_t;

namespace receiver {

class XWindow {
public:
    ~XWindow();
    // Opens the display named by DISPLAY and a window of the given size.
    bool open(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }
    int fd() const;
    // Shows `pixels` (BGRX, width x height).
    void show(const std::vector<std::uint8_t>& pixels);
    // Handles pending events; false once the user has closed the window.
    bool poll();

private:
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t window_ = 0;
    std::uint32_t gc_ = 0;
    std::uint32_t deleteAtom_ = 0;
    std::uint8_t depth_ = 24;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace receiver
