// The tablet's monitor on sway: a headless output made through sway's IPC
// (create_output), given the tablet's mode and placed to the right of the
// other outputs. sway 1.7 cannot remove a headless output again, so at the
// end its workspaces move to another output and it is parked: 1×1 pixel,
// far from the desktop, where the pointer cannot reach it and the next
// start takes it over. A compositor that can unplug one does so instead.
//
// Each tablet's output is noted in a state file of its own (one per name:
// sway-virtual-output for VIRTUAL-TABLET, sway-virtual-output-2 for
// VIRTUAL-TABLET-2, ...) with sway's socket and the PID of its owner. An
// output whose owner still runs is that process's; the next start takes
// over the output of a sender that was killed before it could park it, and
// a second sender beside a running one makes an output of its own.
#pragma once

#include <map>
#include <string>

#include "platform/virtual_monitor.h"

namespace platform::wl {

// Where a parked output lies.
constexpr int kParkedX = 30000;
constexpr int kParkedY = 30000;

// The compositor's name of the output (HEADLESS-2), or empty when none.
class SwayVirtualOutput {
public:
    bool add(int width, int height, VirtualMonitor& made, std::string& reason);
    void remove();
    const std::string& name() const { return name_; }

private:
    std::string name_;
    int slot_ = 0;
};

// The outputs of this sway that running processes hold as tablets'
// monitors, by the compositor's name, with the name each is listed by
// (VIRTUAL-TABLET-2).
std::map<std::string, std::wstring> tabletOutputs();

}  // namespace platform::wl
