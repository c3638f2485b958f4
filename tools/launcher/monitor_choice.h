// The monitor the sender captures when the person named none: the sender
// needs a --device, and a person who just plugs in a tablet wants the first
// monitor rather than ten failed starts.
#pragma once

#include <string>
#include <vector>

// Whether the person's sender options already say what to capture.
bool namesMonitor(const std::vector<std::string>& senderArgs);

// The first output of a `vym-sender --list` log ("adapter 0 (X display :0):
// output 0 = NAME  WIDTHxHEIGHT"); empty when it lists none.
std::string firstListedMonitor(const std::string& listLog);

// Every output of a `vym-sender --list` log, with the adapter's description
// ("X display :0") and the size as listed ("1920x1080").
struct ListedMonitor {
    std::string adapter;
    std::string name;
    std::string size;
};
std::vector<ListedMonitor> listedMonitors(const std::string& listLog);
