// What a connection's messages must pass before they may move anything on
// the desktop: a well-formed message (pointer_message.h), of a pointer that
// was pressed (a touch's move, any pointer's up or cancel), at most
// kMostMessagesPerSecond in any one second. Each connection has its own.
#pragma once

#include <array>
#include <cstdint>

#include "input/pointer_message.h"

namespace input {

// A page coalesces moves to one per pointer per animation frame: ten
// fingers at 60 frames a second are 600; more is not a person.
inline constexpr int kMostMessagesPerSecond = 1000;
// Pointers held down at once; more are dropped.
inline constexpr int kMostPressedPointers = 10;

class PointerGate {
public:
    // Takes one message of a picture of `pictureWidth` x `pictureHeight`
    // that arrived at `nowMs`: true with the message when it may go on;
    // otherwise false with why, and `firstOfKind` when no message of this
    // connection was dropped for that reason before (the one to log).
    bool take(const unsigned char* data, std::size_t size, int pictureWidth, int pictureHeight, std::int64_t nowMs,
              PointerMessage& message, Rejection& why, bool& firstOfKind);

private:
    bool pressed(std::uint32_t id) const;
    bool press(std::uint32_t id);
    void release(std::uint32_t id);
    bool reject(Rejection kind, Rejection& why, bool& firstOfKind);

    std::array<std::uint32_t, kMostPressedPointers> pressed_{};
    int pressedCount_ = 0;
    std::int64_t windowStartMs_ = 0;
    int inWindow_ = 0;
    bool started_ = false;
    unsigned said_ = 0;
};

}  // namespace input
