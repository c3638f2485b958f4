// The gestures as a table of scripts: what the tablet sends, and when, and
// what the desktop's pointer does, written out in words.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "input/gestures.h"

namespace {

using input::PointerAction;
using input::PointerKind;
using input::PointerMessage;
using input::PointerOutput;

struct Step {
    // A message, or with `tick` only time passing.
    std::int64_t atMs;
    bool tick;
    PointerAction action;
    PointerKind kind;
    std::uint32_t id;
    double x, y;
    std::uint16_t buttons;
    std::uint16_t pressure;
};

Step touch(std::int64_t at, PointerAction a, std::uint32_t id, double x, double y) {
    return Step{at, false, a, PointerKind::Touch, id, x, y, 0, 0};
}
Step mouse(std::int64_t at, PointerAction a, double x, double y, std::uint16_t buttons) {
    return Step{at, false, a, PointerKind::Mouse, 1, x, y, buttons, 0};
}
Step pen(std::int64_t at, PointerAction a, double x, double y, std::uint16_t buttons, std::uint16_t pressure) {
    return Step{at, false, a, PointerKind::Pen, 2, x, y, buttons, pressure};
}
Step tick(std::int64_t at) { return Step{at, true, PointerAction::Move, PointerKind::Touch, 0, 0, 0, 0, 0}; }

constexpr auto Down = PointerAction::Down;
constexpr auto Move = PointerAction::Move;
constexpr auto Up = PointerAction::Up;
constexpr auto Cancel = PointerAction::Cancel;

std::string words(const std::vector<PointerOutput>& outs) {
    std::string s;
    const char* names[] = {"L", "R", "M"};
    for (const PointerOutput& o : outs) {
        char buf[96];
        switch (o.kind) {
            case PointerOutput::Move:
                if (o.pen)
                    std::snprintf(buf, sizeof buf, "pen %g,%g@%u", o.x, o.y, o.pressure);
                else
                    std::snprintf(buf, sizeof buf, "move %g,%g", o.x, o.y);
                break;
            case PointerOutput::Press: std::snprintf(buf, sizeof buf, "press %s", names[int(o.button)]); break;
            case PointerOutput::Release: std::snprintf(buf, sizeof buf, "release %s", names[int(o.button)]); break;
            case PointerOutput::Wheel: std::snprintf(buf, sizeof buf, "wheel %g,%g", o.wheelX, o.wheelY); break;
        }
        if (!s.empty()) s += "; ";
        s += buf;
    }
    return s;
}

std::string play(const std::vector<Step>& steps, bool endIt = false) {
    input::GestureRecogniser g;
    std::vector<PointerOutput> out;
    for (const Step& s : steps) {
        if (s.tick) {
            g.tick(s.atMs, out);
            continue;
        }
        PointerMessage m;
        m.action = s.action;
        m.kind = s.kind;
        m.id = s.id;
        m.x = static_cast<std::uint32_t>(s.x * input::kPositionUnits);
        m.y = static_cast<std::uint32_t>(s.y * input::kPositionUnits);
        m.buttons = s.buttons;
        m.pressure = s.pressure;
        g.take(m, s.atMs, out);
    }
    if (endIt) g.end(out);
    return words(out);
}

TEST(InputGestures, Scripts) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::string expected;
        bool ended = false;
    };
    const Case cases[] = {
        {"a tap is a left click where it touched",
         {touch(0, Down, 1, 100, 50), touch(80, Up, 1, 100, 50)},
         "move 100,50; press L; release L"},
        {"a tap that trembles within the slop is still a click",
         {touch(0, Down, 1, 100, 50), touch(30, Move, 1, 108, 54), touch(80, Up, 1, 108, 54)},
         "move 100,50; press L; release L"},
        {"one finger moved drags with the left button",
         {touch(0, Down, 1, 100, 50), touch(30, Move, 1, 130, 50), touch(60, Move, 1, 160, 70),
          touch(90, Up, 1, 160, 70)},
         "move 100,50; press L; move 130,50; move 160,70; release L"},
        {"a drag lasts past the long press's time",
         {touch(0, Down, 1, 10, 10), touch(100, Move, 1, 40, 10), tick(700), touch(800, Up, 1, 40, 10)},
         "move 10,10; press L; move 40,10; release L"},
        {"a finger held still is a right click at 500 ms",
         {touch(0, Down, 1, 300, 200), tick(499), tick(500), touch(900, Up, 1, 300, 200)},
         "move 300,200; press R; release R"},
        {"a long press whose tick came late is not a tap",
         {touch(0, Down, 1, 300, 200), touch(650, Up, 1, 300, 200)},
         "move 300,200; press R; release R"},
        {"moving after a long press does nothing",
         {touch(0, Down, 1, 300, 200), tick(520), touch(600, Move, 1, 400, 200), touch(650, Up, 1, 400, 200)},
         "move 300,200; press R; release R"},
        {"two fingers moved up scroll down, by the middle's move",
         {touch(0, Down, 1, 100, 300), touch(20, Down, 2, 200, 300), touch(40, Move, 1, 100, 280),
          touch(41, Move, 2, 200, 280), touch(60, Move, 1, 90, 240), touch(80, Up, 1, 90, 240),
          touch(90, Move, 2, 200, 200), touch(95, Up, 2, 200, 200)},
         "move 100,300; wheel 0,10; wheel 0,10; wheel 5,20"},
        {"two fingers held still are neither click nor right click",
         {touch(0, Down, 1, 100, 300), touch(20, Down, 2, 200, 300), tick(600), touch(700, Up, 1, 100, 300),
          touch(710, Up, 2, 200, 300)},
         "move 100,300"},
        {"a second finger during a drag changes nothing",
         {touch(0, Down, 1, 10, 10), touch(10, Move, 1, 50, 10), touch(20, Down, 2, 300, 300),
          touch(30, Move, 2, 350, 300), touch(40, Up, 1, 50, 10), touch(50, Move, 2, 400, 300),
          touch(60, Up, 2, 400, 300)},
         "move 10,10; press L; move 50,10; release L"},
        {"a cancelled touch clicks nothing, a cancelled drag lets go",
         {touch(0, Down, 1, 10, 10), touch(10, Cancel, 1, 10, 10), touch(20, Down, 3, 10, 10),
          touch(30, Move, 3, 60, 10), touch(40, Cancel, 3, 60, 10)},
         "move 10,10; move 10,10; press L; move 60,10; release L"},
        {"strays from fingers never down do nothing",
         {touch(0, Move, 5, 10, 10), touch(10, Up, 5, 10, 10), touch(20, Cancel, 6, 1, 1)},
         ""},
        {"a mouse is a mouse",
         {mouse(0, Move, 5, 5, 0), mouse(10, Down, 5, 5, 1), mouse(20, Move, 50, 5, 1), mouse(30, Down, 50, 5, 3),
          mouse(40, Up, 50, 5, 2), mouse(50, Up, 50, 5, 0)},
         "move 5,5; move 5,5; press L; move 50,5; move 50,5; press R; move 50,5; release L; move 50,5; release R"},
        {"a pen touching is the left button with its pressure",
         {pen(0, Move, 20, 20, 0, 0), pen(10, Down, 20, 20, 1, 30000), pen(20, Move, 30, 20, 1, 50000),
          pen(30, Up, 30, 20, 0, 0)},
         "pen 20,20@0; pen 20,20@30000; press L; pen 30,20@50000; pen 30,20@0; release L"},
        {"a pen with its barrel button held is the right button",
         {pen(0, Down, 20, 20, 3, 30000), pen(10, Move, 20, 21, 3, 30000), pen(20, Up, 20, 21, 2, 0)},
         "pen 20,20@30000; press R; pen 20,21@30000; pen 20,21@0; release R"},
        {"the end of the connection lets go of what is held",
         {touch(0, Down, 1, 10, 10), touch(10, Move, 1, 60, 10), mouse(20, Down, 60, 10, 4), pen(30, Down, 1, 1, 1, 9)},
         "move 10,10; press L; move 60,10; move 60,10; press M; pen 1,1@9; press L; release L; release M; release L",
         true},
    };
    for (const Case& c : cases) EXPECT_EQ(play(c.steps, c.ended), c.expected) << c.name;
}

TEST(InputGestures, TheDeadlineIsThereOnlyWhileAPressMayBecomeLong) {
    input::GestureRecogniser g;
    std::vector<PointerOutput> out;
    EXPECT_EQ(g.deadlineMs(), -1);
    PointerMessage m;
    m.action = PointerAction::Down;
    m.kind = PointerKind::Touch;
    g.take(m, 1000, out);
    EXPECT_EQ(g.deadlineMs(), 1000 + input::kLongPressMs);
    g.tick(1000 + input::kLongPressMs, out);
    EXPECT_EQ(g.deadlineMs(), -1);
}

}  // namespace
