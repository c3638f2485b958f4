// sway's list of outputs (the answer to get_outputs) as the tablet's
// monitor needs it: names, which are headless and in use, and where each
// lies. The numbers come from another process, so each is read into a range
// that the sums made of them (a position plus a width) cannot overflow.
#pragma once

#include <string>
#include <vector>

#include "platform/linux/base/json.h"

namespace platform::wl {

// Positions and sizes beyond this are no desktop's: a row of 8K monitors is
// some 10^5 pixels wide. Twice it still fits an int.
constexpr int kSwayCoordinateMax = 1 << 24;

struct SwayOutput {
    std::string name;
    std::string make;
    bool active = false;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The outputs of `answer` that have a name; false, with what is wrong in
// `problem`, for an answer that is not a list or holds a position or size
// out of range.
bool readSwayOutputs(const json::Value& answer, std::vector<SwayOutput>& out, std::string& problem);

// Whether `output` is a tablet's monitor put away (sway_virtual_output.h).
bool parked(const SwayOutput& output);
// The right edge of the desktop without `except`: of the outputs in use
// that are not parked, 0 when there are none.
int rightEdge(const std::vector<SwayOutput>& outputs, const std::string& except);

}  // namespace platform::wl
