// What a running sway says of its layout, as the virtual-monitor tests
// compare it: each output's place, and where the tests' window is.
#pragma once

#include <map>
#include <string>

#include "platform/linux/base/json.h"
#include "wayland_compositor.h"

namespace swaytest {

// Each output as "WxH+X+Y" by its name.
inline std::map<std::string, std::string> outputs(const Sway& sway) {
    std::map<std::string, std::string> found;
    platform::json::Value list;
    if (!platform::json::parse(sway.query("get_outputs"), list)) return found;
    for (const platform::json::Value& o : list.items) {
        const platform::json::Value* r = o.get("rect");
        if (r == nullptr) continue;
        auto n = [r](const char* key) { return std::to_string(static_cast<int>(r->numberOf(key))); };
        found[o.textOf("name")] = n("width") + "x" + n("height") + "+" + n("x") + "+" + n("y");
    }
    return found;
}

// The output whose workspace holds the tests' window (app_id wl_window).
inline std::string windowOutput(const Sway& sway) {
    platform::json::Value workspaces;
    if (!platform::json::parse(sway.query("get_workspaces"), workspaces)) return "";
    for (const platform::json::Value& w : workspaces.items)
        if (w.textOf("representation").find("wl_window") != std::string::npos) return w.textOf("output");
    return "";
}

}  // namespace swaytest
