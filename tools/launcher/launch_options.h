// The launcher's command line. Its own options come first; whatever follows
// `--` goes to every vym-sender it starts.
#pragma once

#include <string>
#include <vector>

struct LaunchOptions {
    int port = 7777;
    std::string adb;     // empty: found on PATH
    std::string sender;  // empty: the one beside the launcher, else on PATH
    bool once = false;
    bool hardwareOnly = false;
    bool verbose = false;
    bool list = false;
    bool web = false;  // the sender speaks HTTP to the tablet's browser
    bool help = false;
    bool version = false;
    std::vector<std::string> senderArgs;
};

// False, after one line saying why, for an unknown option or a port outside
// 1..65535.
bool parseLaunchOptions(int argc, char** argv, LaunchOptions& options);

const char* launchUsageText();
