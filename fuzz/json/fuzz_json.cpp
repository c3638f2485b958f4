// Arbitrary bytes through the JSON reader: no read outside the text and no
// unbounded recursion (the sanitizers tell), and every member of an object
// read is found again by its name. A value read is then taken as sway's
// list of outputs and the tablet's monitor placed to their right, so that
// no number a compositor sends overflows on the way (corpus/ holds such
// lists to start from).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/linux/base/json.h"
#include "platform/linux/wayland/sway_outputs.h"

namespace {

// Walks the whole tree, touching every member through the accessors.
std::size_t walk(const platform::json::Value& v) {
    std::size_t n = 1;
    for (const auto& item : v.items) n += walk(item);
    for (const platform::json::Member& m : v.members) {
        if (v.get(m.name) == nullptr) __builtin_trap();
        n += walk(m.value);
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::json::Value value;
    if (!platform::json::parse(std::string_view(reinterpret_cast<const char*>(data), size), value)) return 0;
    walk(value);
    std::vector<platform::wl::SwayOutput> outputs;
    std::string problem;
    if (platform::wl::readSwayOutputs(value, outputs, problem)) {
        const int right = platform::wl::rightEdge(outputs, "");
        for (const platform::wl::SwayOutput& o : outputs)
            if (right < o.x && o.active && !platform::wl::parked(o)) __builtin_trap();
    }
    return 0;
}
