/*
 * Converts pointer messages between bytes and PointerMessage, lowest byte first whatever the
 * machine's own order. Parsing checks size, then types, then fields, then position, so the first
 * failure gives the reason. Writing uses the same offsets but checks nothing, so a change of
 * layout must be made in both.
 */
#include "input/pointer_message.h"

namespace input {

namespace {

std::uint16_t read16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

std::uint32_t read32(const unsigned char* p) {
    // Widened before shifting, because a top byte of 128 or more would not fit a signed int when
    // moved up by 24.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void write16(unsigned char* p, std::uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void write32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

bool fail(Rejection& why, Rejection kind) {
    why = kind;
    return false;
}

}  // namespace

const char* rejectionText(Rejection why) {
    switch (why) {
        case Rejection::WrongSize: return "a message of the wrong size";
        case Rejection::UnknownType: return "a message of an unknown type";
        case Rejection::BadField: return "a field out of its range";
        case Rejection::OutsidePicture: return "a position outside the picture";
        case Rejection::NeverPressed: return "a pointer that was never pressed";
        case Rejection::Flood: return "more than 1000 messages a second";
        case Rejection::TooManyPointers: return "more pointers pressed at once than a hand has fingers";
        case Rejection::None: break;
    }
    // Reached for None and for any value outside the enum.
    return "nothing";
}

bool parsePointerMessage(const unsigned char* data, std::size_t size, int pictureWidth, int pictureHeight,
                         PointerMessage& message, Rejection& why) {
    why = Rejection::None;
    // Must come first: the reads below go up to offset 19, and a message of another size is never
    // touched.
    if (size != kPointerMessageSize) return fail(why, Rejection::WrongSize);
    if (data[0] < 1 || data[0] > 4 || data[1] > 2) return fail(why, Rejection::UnknownType);
    PointerMessage m;
    m.action = static_cast<PointerAction>(data[0]);
    m.kind = static_cast<PointerKind>(data[1]);
    m.buttons = read16(data + 2);
    m.id = read32(data + 4);
    m.x = read32(data + 8);
    m.y = read32(data + 12);
    m.pressure = read16(data + 16);
    m.tiltX = static_cast<std::int8_t>(data[18]);
    m.tiltY = static_cast<std::int8_t>(data[19]);
    // A signed byte reaches from -128 to 127, so the tilt needs its own limits: byte 166 is -90
    // and passes, 165 is -91 and fails.
    if ((m.buttons & ~kKnownButtons) != 0 || m.tiltX < -90 || m.tiltX > 90 || m.tiltY < -90 || m.tiltY > 90)
        return fail(why, Rejection::BadField);
    // The sizes are tested before the casts, which would turn a negative one into a huge limit.
    // With a width of 320, x may be 5119 but not 5120.
    if (pictureWidth <= 0 || pictureHeight <= 0 || m.x >= static_cast<std::uint32_t>(pictureWidth) * kPositionUnits ||
        m.y >= static_cast<std::uint32_t>(pictureHeight) * kPositionUnits)
        return fail(why, Rejection::OutsidePicture);
    // The caller's message is written only here, so a rejected one leaves it unchanged.
    message = m;
    return true;
}

void writePointerMessage(const PointerMessage& m, unsigned char (&out)[kPointerMessageSize]) {
    out[0] = static_cast<unsigned char>(m.action);
    out[1] = static_cast<unsigned char>(m.kind);
    write16(out + 2, m.buttons);
    write32(out + 4, m.id);
    write32(out + 8, m.x);
    write32(out + 12, m.y);
    write16(out + 16, m.pressure);
    out[18] = static_cast<unsigned char>(m.tiltX);
    out[19] = static_cast<unsigned char>(m.tiltY);
}

}  // namespace input
