// sway's list of outputs as the tablet's monitor reads it: every number is
// taken only within a range that the monitor's placement cannot overflow,
// and a list with any other is refused whole.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/linux/wayland/sway_outputs.h"
#include "platform/linux/wayland/wl_connection.h"

namespace {

using platform::wl::SwayOutput;

// One output DP-1 with `rect` as its rectangle.
std::string oneOutput(const std::string& rect) {
    return R"([{"name": "DP-1", "make": "Dell", "active": true, "rect": )" + rect + "}]";
}

TEST(SwayOutputs, NumbersAreReadWithinRangeOrTheListIsRefused) {
    const std::string position = "sent an output position out of range";
    const std::string size = "sent an output size out of range";
    struct Row {
        std::string rect;
        std::string problem;  // empty: read
        int x, y, width, height;
    } rows[] = {
        {R"({"x": 0, "y": 0, "width": 1920, "height": 1080})", "", 0, 0, 1920, 1080},
        {R"({"x": -3840, "y": -2160, "width": 3840, "height": 2160})", "", -3840, -2160, 3840, 2160},
        {R"({"x": 16777216, "y": -16777216, "width": 16777216, "height": 0})", "", 16777216, -16777216, 16777216, 0},
        {R"({"x": 1.75, "y": -0.5, "width": 1920.9, "height": 1080})", "", 1, 0, 1920, 1080},
        {R"({"width": 640, "height": 480})", "", 0, 0, 640, 480},
        {R"({"x": 2147483647, "y": 0, "width": 1920, "height": 1080})", position, 0, 0, 0, 0},
        {R"({"x": 2147482000, "y": 0, "width": 1920, "height": 1080})", position, 0, 0, 0, 0},
        {R"({"x": 16777217, "y": 0, "width": 1920, "height": 1080})", position, 0, 0, 0, 0},
        {R"({"x": 1e999, "y": 0, "width": 1920, "height": 1080})", position, 0, 0, 0, 0},
        {R"({"x": 0, "y": -1e999, "width": 1920, "height": 1080})", position, 0, 0, 0, 0},
        {R"({"x": -2147483648, "y": 0, "width": 1920, "height": 1080})", position, 0, 0, 0, 0},
        {R"({"x": "0", "y": 0, "width": 1920, "height": 1080})", position, 0, 0, 0, 0},
        {R"({"x": 0, "y": 0, "width": 4294967296, "height": 1080})", size, 0, 0, 0, 0},
        {R"({"x": 0, "y": 0, "width": 1920, "height": -1080})", size, 0, 0, 0, 0},
        {R"({"x": 0, "y": 0, "width": 1e999, "height": 1080})", size, 0, 0, 0, 0},
        {R"({"x": 0, "y": 0, "width": 1920, "height": null})", size, 0, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rect);
        platform::json::Value answer;
        ASSERT_TRUE(platform::json::parse(oneOutput(row.rect), answer));
        std::vector<SwayOutput> outputs;
        std::string problem;
        const bool read = platform::wl::readSwayOutputs(answer, outputs, problem);
        EXPECT_EQ(read, row.problem.empty());
        EXPECT_EQ(problem, row.problem);
        if (!read) continue;
        ASSERT_EQ(outputs.size(), 1u);
        EXPECT_EQ(outputs[0].x, row.x);
        EXPECT_EQ(outputs[0].y, row.y);
        EXPECT_EQ(outputs[0].width, row.width);
        EXPECT_EQ(outputs[0].height, row.height);
    }
}

TEST(SwayOutputs, TheRightEdgeLeavesOutTheOneNamedAndThoseNotInUse) {
    platform::json::Value answer;
    ASSERT_TRUE(platform::json::parse(R"([
        {"name": "DP-1", "active": true, "rect": {"x": 0, "y": 0, "width": 1920, "height": 1080}},
        {"name": "DP-2", "active": true, "rect": {"x": 16777216, "y": 0, "width": 16777216, "height": 1080}},
        {"name": "DP-3", "active": false, "rect": {"x": 5000, "y": 0, "width": 1920, "height": 1080}},
        {"name": "HEADLESS-1", "make": "headless", "active": true,
         "rect": {"x": 30000, "y": 30000, "width": 1, "height": 1}},
        {"make": "unnamed", "active": true, "rect": {"x": 9000, "y": 0, "width": 10, "height": 10}}])",
                                      answer));
    std::vector<SwayOutput> outputs;
    std::string problem;
    ASSERT_TRUE(platform::wl::readSwayOutputs(answer, outputs, problem)) << problem;
    EXPECT_EQ(outputs.size(), 4u);
    EXPECT_EQ(platform::wl::rightEdge(outputs, ""), 33554432);
    EXPECT_EQ(platform::wl::rightEdge(outputs, "DP-2"), 1920);
    EXPECT_EQ(platform::wl::rightEdge({}, ""), 0);
}

TEST(SwayOutputs, AnAnswerThatIsNoListIsRefused) {
    platform::json::Value answer;
    ASSERT_TRUE(platform::json::parse(R"({"name": "DP-1"})", answer));
    std::vector<SwayOutput> outputs;
    std::string problem;
    EXPECT_FALSE(platform::wl::readSwayOutputs(answer, outputs, problem));
    EXPECT_EQ(problem, "sent no list of its outputs");
}

}  // namespace

namespace {

// What wl_output's geometry and mode events bring is bounded as sway's own
// output list is, so that a place plus a side never overflows an int.
TEST(WaylandOutputNumbers, PlacesAndSidesAreBroughtIntoRange) {
    using platform::wl::kOutputCoordinateMax;
    using platform::wl::outputCoordinate;
    struct Case {
        std::int32_t value;
        bool size;
        int expected;
    };
    const Case cases[] = {
        {1920, false, 1920},
        {-1920, false, -1920},
        {INT32_MAX, false, kOutputCoordinateMax},
        {INT32_MIN, false, -kOutputCoordinateMax},
        {2560, true, 2560},
        {-1, true, 0},
        {INT32_MAX, true, kOutputCoordinateMax},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(outputCoordinate(c.value, c.size), c.expected) << c.value << (c.size ? " side" : " place");
    }
    // The sum that placing an output takes stays an int.
    EXPECT_LE(static_cast<long long>(outputCoordinate(INT32_MAX, false)) + outputCoordinate(INT32_MAX, true),
              static_cast<long long>(INT32_MAX));
}

}  // namespace
