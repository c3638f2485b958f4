// Pointer events from the tablet turned into what the desktop's pointer
// does, as people expect a touch screen to behave: a tap is a left click;
// one finger held and moved drags with the left button; two fingers moved
// together scroll; a long press (kLongPressMs without moving) is a right
// click. A pen touching is the left button with its pressure, or the right
// one while its barrel button is held; a mouse is a mouse.
//
// Pure logic: time comes in with each call, so a test plays any timing.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "input/pointer_message.h"

namespace input {

inline constexpr std::int64_t kLongPressMs = 500;
// How far (picture pixels) a finger may wander and still tap or press
// long: a fingertip is never still on glass.
inline constexpr double kTouchSlop = 12.0;
// Fingers on the glass followed at once; more are not a gesture.
inline constexpr int kMostFingers = 10;

enum class Button : std::uint8_t { Left, Right, Middle };

struct PointerOutput {
    enum Kind : std::uint8_t { Move, Press, Release, Wheel } kind = Move;
    Button button = Button::Left;
    // Move: where, in picture pixels.
    double x = 0;
    double y = 0;
    // Wheel: how far the content is to go, in picture pixels; positive is
    // right and down (fingers moving up bring what is below into view).
    double wheelX = 0;
    double wheelY = 0;
    // A pen's move, with what a pen tablet device takes.
    bool pen = false;
    std::uint16_t pressure = 0;
    std::int8_t tiltX = 0;
    std::int8_t tiltY = 0;
};

class GestureRecogniser {
public:
    // One message that passed the gate, at `nowMs`: appends what the
    // desktop's pointer does to `out`.
    void take(const PointerMessage& message, std::int64_t nowMs, std::vector<PointerOutput>& out);
    // Time passing without a message: a finger held still long enough is a
    // right click.
    void tick(std::int64_t nowMs, std::vector<PointerOutput>& out);
    // The time tick must be called at for a long press, or -1 for none.
    std::int64_t deadlineMs() const;
    // The connection ended: every button still held is let go.
    void end(std::vector<PointerOutput>& out);

private:
    enum class Touch : std::uint8_t { Idle, Pending, Dragging, Scrolling, Finished };
    struct Finger {
        std::uint32_t id = 0;
        double x = 0, y = 0;
    };

    void takeTouch(const PointerMessage& m, double x, double y, std::int64_t nowMs, std::vector<PointerOutput>& out);
    void takeMouse(const PointerMessage& m, double x, double y, std::vector<PointerOutput>& out);
    void takePen(const PointerMessage& m, double x, double y, std::vector<PointerOutput>& out);
    bool fingerDown(std::uint32_t id) const;
    void liftFinger(std::uint32_t id);
    Finger* tracked(std::uint32_t id);

    // Touch: the fingers on the glass, the first one or two of the gesture.
    std::array<std::uint32_t, kMostFingers> down_{};
    int downCount_ = 0;
    Touch touch_ = Touch::Idle;
    Finger first_, second_;
    double startX_ = 0, startY_ = 0;
    std::int64_t pressedAtMs_ = 0;
    // Mouse: the buttons the desktop holds for it.
    std::uint16_t mouseButtons_ = 0;
    // Pen: the button its tip holds, if any.
    bool penHolds_ = false;
    Button penButton_ = Button::Left;
};

}  // namespace input
