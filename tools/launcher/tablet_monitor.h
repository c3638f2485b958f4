// The tablet's own monitor (`vym-launch -- --virtual WxH`), kept for as
// long as the launcher runs. A monitor made by each sender went with it at
// the end of every connection, so after a cable wiggle or the tablet's
// sleep the desktop moved the person's windows back to the main monitor.
// Where the desktop keeps a monitor after its maker ends (X, sway), the
// launcher makes it once, as its owner, and its senders capture it by name;
// it goes when the launcher ends. A killed launcher leaves it behind with an
// owner that is gone, and the next start takes it over. Where the desktop
// takes a monitor away with its maker (mutter), each sender still makes its
// own.
#pragma once

#include <string>
#include <vector>

class TabletMonitor {
public:
    TabletMonitor() = default;
    ~TabletMonitor() { remove(); }
    TabletMonitor(const TabletMonitor&) = delete;
    TabletMonitor& operator=(const TabletMonitor&) = delete;

    // When the person's sender options ask for a monitor that this desktop
    // lets the launcher keep, makes it (or takes over the one an earlier
    // run left) and puts `--device NAME` in their place. False, after the
    // line saying why, when the desktop cannot make it.
    bool prepare(std::vector<std::string>& senderArgs);
    // One more, for a further tablet, once the first was made: its name, or
    // empty (the line said why) when the desktop cannot make it.
    std::string another();
    // Removes the monitors (one line for all), when the launcher made or
    // took over any.
    void remove();
    bool made() const { return made_; }

private:
    bool add(int width, int height, std::string& name);

    bool made_ = false;
    int width_ = 0;
    int height_ = 0;
};
