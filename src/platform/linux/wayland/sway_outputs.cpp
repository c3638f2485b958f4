#include "platform/linux/wayland/sway_outputs.h"

#include <algorithm>

#include "platform/linux/wayland/sway_virtual_output.h"

namespace platform::wl {

bool readSwayOutputs(const json::Value& answer, std::vector<SwayOutput>& out, std::string& problem) {
    out.clear();
    if (answer.kind != json::Value::Kind::array) {
        problem = "sent no list of its outputs";
        return false;
    }
    for (const json::Value& o : answer.items) {
        SwayOutput output;
        output.name = o.textOf("name");
        output.make = o.textOf("make");
        output.active = o.flagOf("active");
        if (const json::Value* rect = o.get("rect")) {
            if (!rect->intOf("x", -kSwayCoordinateMax, kSwayCoordinateMax, output.x) ||
                !rect->intOf("y", -kSwayCoordinateMax, kSwayCoordinateMax, output.y)) {
                problem = "sent an output position out of range";
                return false;
            }
            if (!rect->intOf("width", 0, kSwayCoordinateMax, output.width) ||
                !rect->intOf("height", 0, kSwayCoordinateMax, output.height)) {
                problem = "sent an output size out of range";
                return false;
            }
        }
        if (!output.name.empty()) out.push_back(output);
    }
    return true;
}

bool parked(const SwayOutput& output) { return output.x == kParkedX && output.y == kParkedY; }

int rightEdge(const std::vector<SwayOutput>& outputs, const std::string& except) {
    int right = 0;
    for (const SwayOutput& o : outputs)
        if (o.name != except && o.active && !parked(o)) right = std::max(right, o.x + o.width);
    return right;
}

}  // namespace platform::wl
