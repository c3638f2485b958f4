// One pointer event from the tablet's page, as the page sends it: one
// binary WebSocket message per event, of a fixed layout, little-endian.
//
//   offset size
//        0    1  type         1 down, 2 move, 3 up, 4 cancel
//        1    1  pointer type 0 mouse, 1 touch, 2 pen
//        2    2  buttons      the event's `buttons`: 1 left (a pen's tip),
//                             2 right (a pen's barrel), 4 middle
//        4    4  pointer id   the event's `pointerId`
//        8    4  x            picture pixels in 1/16, the letterbox of the
//       12    4  y            page's canvas taken off
//       16    2  pressure     0 to 65535 for 0 to 1
//       18    1  tilt x       degrees, -90 to 90, signed
//       19    1  tilt y
//
// Fixed point rather than floats: no NaN or infinity can come in, and a
// sixteenth of a picture pixel is finer than any desktop the picture is
// scaled from (at most 8192 wide into a picture of at least 320).
#pragma once

#include <cstddef>
#include <cstdint>

namespace input {

inline constexpr std::size_t kPointerMessageSize = 20;
inline constexpr int kPositionUnits = 16;

enum class PointerAction : std::uint8_t { Down = 1, Move = 2, Up = 3, Cancel = 4 };
enum class PointerKind : std::uint8_t { Mouse = 0, Touch = 1, Pen = 2 };

// The buttons the desktop is given; any other bit of `buttons` (a pen's
// eraser, a mouse's fourth and fifth) is dropped as a bad field.
inline constexpr std::uint16_t kButtonLeft = 1;
inline constexpr std::uint16_t kButtonRight = 2;
inline constexpr std::uint16_t kButtonMiddle = 4;
inline constexpr std::uint16_t kKnownButtons = kButtonLeft | kButtonRight | kButtonMiddle;

struct PointerMessage {
    PointerAction action = PointerAction::Move;
    PointerKind kind = PointerKind::Mouse;
    std::uint16_t buttons = 0;
    std::uint32_t id = 0;
    // In 1/kPositionUnits picture pixels.
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint16_t pressure = 0;
    std::int8_t tiltX = 0;
    std::int8_t tiltY = 0;
};

// Why a message was dropped; each kind is said once per connection.
enum class Rejection : std::uint8_t {
    None,
    WrongSize,
    UnknownType,
    BadField,
    OutsidePicture,
    NeverPressed,
    Flood,
    TooManyPointers,
};
inline constexpr int kRejectionKinds = 8;

// The words of the log line for a kind.
const char* rejectionText(Rejection why);

// Reads one message of a picture of `pictureWidth` x `pictureHeight`: false
// with the reason for a message of the wrong size, type or pointer type, a
// field out of its range, or a position outside the picture.
bool parsePointerMessage(const unsigned char* data, std::size_t size, int pictureWidth, int pictureHeight,
                         PointerMessage& message, Rejection& why);

// The message's bytes, as the page writes them (for the tests and the
// benchmark, which play the page).
void writePointerMessage(const PointerMessage& message, unsigned char (&out)[kPointerMessageSize]);

}  // namespace input
