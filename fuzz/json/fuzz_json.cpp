// Arbitrary bytes through the JSON reader: no read outside the text and no
// unbounded recursion (the sanitizers tell), and every member of an object
// read is found again by its name.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/linux/base/json.h"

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
    if (platform::json::parse(std::string_view(reinterpret_cast<const char*>(data), size), value)) walk(value);
    return 0;
}
