// The tablet's monitor on sway: a headless output made through sway's IPC
// (create_output), given the tablet's mode and placed to the right of the
// other outputs. sway 1.7 cannot remove a headless output again, so at the
// end its workspaces move to another output and it is parked: 1×1 pixel,
// far from the desktop, where the pointer cannot reach it and the next
// start takes it over. A compositor that can unplug one does so instead.
//
// The output a running sender made is noted in a state file with sway's
// socket, so that the next start takes over the output of a sender that was
// killed before it could park it.
#pragma once

#include <string>

namespace platform::wl {

// Where a parked output lies.
constexpr int kParkedX = 30000;
constexpr int kParkedY = 30000;

// The compositor's name of the output (HEADLESS-2), or empty when none.
class SwayVirtualOutput {
public:
    bool add(int width, int height, std::string& reason);
    void remove();
    const std::string& name() const { return name_; }

private:
    std::string name_;
};

}  // namespace platform::wl
