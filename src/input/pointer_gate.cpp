#include "input/pointer_gate.h"

namespace input {

bool PointerGate::pressed(std::uint32_t id) const {
    for (int i = 0; i < pressedCount_; ++i)
        if (pressed_[i] == id) return true;
    return false;
}

bool PointerGate::press(std::uint32_t id) {
    if (pressed(id)) return true;
    if (pressedCount_ == kMostPressedPointers) return false;
    pressed_[pressedCount_++] = id;
    return true;
}

void PointerGate::release(std::uint32_t id) {
    for (int i = 0; i < pressedCount_; ++i)
        if (pressed_[i] == id) {
            pressed_[i] = pressed_[--pressedCount_];
            return;
        }
}

bool PointerGate::reject(Rejection kind, Rejection& why, bool& firstOfKind) {
    why = kind;
    const unsigned bit = 1u << static_cast<unsigned>(kind);
    firstOfKind = (said_ & bit) == 0;
    said_ |= bit;
    return false;
}

bool PointerGate::take(const unsigned char* data, std::size_t size, int pictureWidth, int pictureHeight,
                       std::int64_t nowMs, PointerMessage& message, Rejection& why, bool& firstOfKind) {
    firstOfKind = false;
    PointerMessage m;
    const bool parsed = parsePointerMessage(data, size, pictureWidth, pictureHeight, m, why);
    // The end of a press passes even in a flood: a dropped up would leave
    // the desktop's button held after the flood has passed. There are at
    // most as many as there were presses, and those were counted.
    const bool ending = parsed && (m.action == PointerAction::Up || m.action == PointerAction::Cancel) && pressed(m.id);
    if (!ending) {
        if (!started_ || nowMs - windowStartMs_ >= 1000 || nowMs < windowStartMs_) {
            started_ = true;
            windowStartMs_ = nowMs;
            inWindow_ = 0;
        }
        if (inWindow_ >= kMostMessagesPerSecond) return reject(Rejection::Flood, why, firstOfKind);
        ++inWindow_;
    }
    if (!parsed) return reject(why, why, firstOfKind);
    switch (m.action) {
        case PointerAction::Down:
            if (!press(m.id)) return reject(Rejection::TooManyPointers, why, firstOfKind);
            break;
        case PointerAction::Move:
            // A mouse and a pen move without being pressed (hovering); a
            // finger only touches.
            if (m.kind == PointerKind::Touch && !pressed(m.id))
                return reject(Rejection::NeverPressed, why, firstOfKind);
            break;
        case PointerAction::Up:
        case PointerAction::Cancel:
            if (!ending) return reject(Rejection::NeverPressed, why, firstOfKind);
            release(m.id);
            break;
    }
    message = m;
    return true;
}

}  // namespace input
