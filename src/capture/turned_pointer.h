// The pointer on a rotated monitor. The compose texture holds the frame in
// the monitor's own orientation and the video processor turns it upright,
// so a pointer drawn as it comes would come out turned. Once per shape (and
// rotation) the shape is turned the other way, pixel by pixel, from the
// bitmaps GetIconInfo gives, into an icon of our own; DrawIconEx then draws
// it as it draws any cursor, with the cursor's own blending, mask and
// inversion, and after the processor's turn it shows upright. No world
// transform is asked of DrawIconEx, whose pages do not say it follows one.
#pragma once

#include "platform/dxgi.h"
#include "platform/winuser.h"

class TurnedPointer {
public:
    TurnedPointer() = default;
    ~TurnedPointer() { clear(); }
    TurnedPointer(const TurnedPointer&) = delete;
    TurnedPointer& operator=(const TurnedPointer&) = delete;

    // Makes the turned icon of the cursor `icon` describes (GetIconInfo's
    // answer; its bitmaps stay the caller's to delete) in place of the one
    // held. False when a GDI call refused; nothing is held then.
    bool make(const ICONINFO& icon, DXGI_MODE_ROTATION rotation);
    void clear();

    HICON icon() const { return icon_; }
    DXGI_MODE_ROTATION rotation() const { return rotation_; }
    // The hot spot in the turned icon, from its top-left corner.
    int hotX() const { return hotX_; }
    int hotY() const { return hotY_; }

private:
    HICON icon_ = nullptr;
    DXGI_MODE_ROTATION rotation_ = DXGI_MODE_ROTATION_IDENTITY;
    int hotX_ = 0;
    int hotY_ = 0;
};
