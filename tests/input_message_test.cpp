// The page's pointer messages through a connection's gate: a table of
// messages, good and bad, each against a fresh gate; then the cases that
// depend on what came before (a pointer never pressed, a flood, the first
// drop of each kind being the one said).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "input/pointer_gate.h"

namespace {

using input::PointerAction;
using input::PointerGate;
using input::PointerKind;
using input::PointerMessage;
using input::Rejection;
using Bytes = std::vector<unsigned char>;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

Bytes bytesOf(const PointerMessage& m) {
    unsigned char out[input::kPointerMessageSize];
    input::writePointerMessage(m, out);
    return Bytes(out, out + sizeof out);
}

PointerMessage event(PointerAction action, PointerKind kind, std::uint32_t id, double x, double y,
                     std::uint16_t buttons = 0) {
    PointerMessage m;
    m.action = action;
    m.kind = kind;
    m.id = id;
    m.x = static_cast<std::uint32_t>(x * input::kPositionUnits);
    m.y = static_cast<std::uint32_t>(y * input::kPositionUnits);
    m.buttons = buttons;
    return m;
}

struct Taken {
    bool passed;
    Rejection why;
    bool firstOfKind;
    PointerMessage message;
};

Taken take(PointerGate& gate, const Bytes& bytes, std::int64_t nowMs = 0) {
    Taken t{};
    t.passed = gate.take(bytes.data(), bytes.size(), kWidth, kHeight, nowMs, t.message, t.why, t.firstOfKind);
    return t;
}

TEST(InputMessage, EachMessageOnItsOwn) {
    const PointerMessage penDown = [] {
        PointerMessage m = event(PointerAction::Down, PointerKind::Pen, 7, 100.5, 200.25, 1);
        m.pressure = 40000;
        m.tiltX = -90;
        m.tiltY = 90;
        return m;
    }();
    struct Case {
        const char* name;
        Bytes bytes;
        Rejection why;
    };
    auto changed = [](PointerMessage m, const std::function<void(PointerMessage&)>& change) {
        change(m);
        return bytesOf(m);
    };
    auto poked = [&](std::size_t at, unsigned char value) {
        Bytes b = bytesOf(penDown);
        b[at] = value;
        return b;
    };
    Bytes longer = bytesOf(penDown);
    longer.push_back(0);
    const Case cases[] = {
        {"a pen down with pressure and tilt", bytesOf(penDown), Rejection::None},
        {"a mouse hovering", bytesOf(event(PointerAction::Move, PointerKind::Mouse, 1, 0, 0)), Rejection::None},
        {"the picture's last pixel", bytesOf(event(PointerAction::Down, PointerKind::Touch, 2, 1919.9375, 1079.9375)),
         Rejection::None},
        {"empty", Bytes{}, Rejection::WrongSize},
        {"one byte short", Bytes(input::kPointerMessageSize - 1, 1), Rejection::WrongSize},
        {"one byte long", longer, Rejection::WrongSize},
        {"type 0", poked(0, 0), Rejection::UnknownType},
        {"type 5", poked(0, 5), Rejection::UnknownType},
        {"pointer type 3", poked(1, 3), Rejection::UnknownType},
        {"the eraser's button", changed(penDown, [](PointerMessage& m) { m.buttons = 32; }), Rejection::BadField},
        {"a button in the high byte", poked(3, 1), Rejection::BadField},
        {"tilt x -91", poked(18, static_cast<unsigned char>(-91)), Rejection::BadField},
        {"tilt y 91", poked(19, 91), Rejection::BadField},
        {"x on the picture's right edge", changed(penDown, [](PointerMessage& m) { m.x = kWidth * 16; }),
         Rejection::OutsidePicture},
        {"y on the picture's bottom edge", changed(penDown, [](PointerMessage& m) { m.y = kHeight * 16; }),
         Rejection::OutsidePicture},
        {"x as -1", changed(penDown, [](PointerMessage& m) { m.x = 0xFFFFFFFFu; }), Rejection::OutsidePicture},
        {"a touch moving that never touched", bytesOf(event(PointerAction::Move, PointerKind::Touch, 3, 5, 5)),
         Rejection::NeverPressed},
        {"a mouse up without a down", bytesOf(event(PointerAction::Up, PointerKind::Mouse, 1, 5, 5)),
         Rejection::NeverPressed},
        {"a pen cancelled without a down", bytesOf(event(PointerAction::Cancel, PointerKind::Pen, 1, 5, 5)),
         Rejection::NeverPressed},
    };
    for (const Case& c : cases) {
        PointerGate gate;
        const Taken t = take(gate, c.bytes);
        EXPECT_EQ(t.passed, c.why == Rejection::None) << c.name;
        EXPECT_EQ(t.why, c.why) << c.name;
        EXPECT_EQ(t.firstOfKind, c.why != Rejection::None) << c.name;
    }
    PointerGate gate;
    const Taken t = take(gate, bytesOf(penDown));
    EXPECT_EQ(t.message.id, 7u);
    EXPECT_EQ(t.message.x, 1608u);
    EXPECT_EQ(t.message.y, 3204u);
    EXPECT_EQ(t.message.pressure, 40000);
    EXPECT_EQ(t.message.tiltX, -90);
    EXPECT_EQ(t.message.tiltY, 90);
}

TEST(InputMessage, APointerIsKnownFromItsDownToItsUp) {
    PointerGate gate;
    const Bytes down = bytesOf(event(PointerAction::Down, PointerKind::Touch, 4, 10, 10));
    const Bytes move = bytesOf(event(PointerAction::Move, PointerKind::Touch, 4, 20, 10));
    const Bytes up = bytesOf(event(PointerAction::Up, PointerKind::Touch, 4, 20, 10));
    EXPECT_TRUE(take(gate, down).passed);
    EXPECT_TRUE(take(gate, move).passed);
    EXPECT_TRUE(take(gate, up).passed);
    const Taken late = take(gate, move);
    EXPECT_FALSE(late.passed);
    EXPECT_EQ(late.why, Rejection::NeverPressed);
    EXPECT_FALSE(take(gate, up).passed);
    // Ten fingers, and an eleventh is dropped; one lifted makes room.
    for (std::uint32_t id = 100; id < 110; ++id)
        EXPECT_TRUE(take(gate, bytesOf(event(PointerAction::Down, PointerKind::Touch, id, 1, 1))).passed);
    const Taken eleventh = take(gate, bytesOf(event(PointerAction::Down, PointerKind::Touch, 110, 1, 1)));
    EXPECT_EQ(eleventh.why, Rejection::TooManyPointers);
    EXPECT_TRUE(take(gate, bytesOf(event(PointerAction::Up, PointerKind::Touch, 105, 1, 1))).passed);
    EXPECT_TRUE(take(gate, bytesOf(event(PointerAction::Down, PointerKind::Touch, 110, 1, 1))).passed);
}

TEST(InputMessage, EachKindOfDropIsSaidOncePerConnection) {
    PointerGate gate;
    const Bytes shortOne(3, 0);
    const Bytes stray = bytesOf(event(PointerAction::Up, PointerKind::Touch, 9, 1, 1));
    EXPECT_TRUE(take(gate, shortOne).firstOfKind);
    EXPECT_FALSE(take(gate, shortOne).firstOfKind);
    EXPECT_TRUE(take(gate, stray).firstOfKind);
    EXPECT_FALSE(take(gate, stray).firstOfKind);
    EXPECT_FALSE(take(gate, shortOne).firstOfKind);
    PointerGate next;
    EXPECT_TRUE(take(next, shortOne).firstOfKind);
}

TEST(InputMessage, AFloodIsDroppedButAPressStillEnds) {
    PointerGate gate;
    const Bytes down = bytesOf(event(PointerAction::Down, PointerKind::Mouse, 1, 10, 10, 1));
    const Bytes move = bytesOf(event(PointerAction::Move, PointerKind::Mouse, 1, 11, 10, 1));
    const Bytes up = bytesOf(event(PointerAction::Up, PointerKind::Mouse, 1, 11, 10, 0));
    EXPECT_TRUE(take(gate, down, 0).passed);
    // Bad messages count too: a flood of garbage is a flood.
    for (int i = 1; i < 900; ++i) take(gate, Bytes(2, 0), i / 2);
    for (int i = 900; i < input::kMostMessagesPerSecond; ++i) EXPECT_TRUE(take(gate, move, i / 2).passed) << i;
    const Taken over = take(gate, move, 600);
    EXPECT_FALSE(over.passed);
    EXPECT_EQ(over.why, Rejection::Flood);
    EXPECT_TRUE(over.firstOfKind);
    EXPECT_FALSE(take(gate, move, 999).firstOfKind);
    EXPECT_TRUE(take(gate, up, 999).passed);
    EXPECT_EQ(take(gate, down, 999).why, Rejection::Flood);
    // The next second is a fresh count.
    EXPECT_TRUE(take(gate, down, 1000).passed);
}

}  // namespace
