// The receiver's command line.
#pragma once

#include <string>

namespace receiver {

struct Settings {
    std::string host = "127.0.0.1";
    int port = 7777;
    bool listen = false;
    bool plain = false;
    bool window = false;
    bool stamp = false;
    bool quiet = false;
    bool verbose = false;
    std::string png;
    double seconds = 0;  // 0: until the stream ends
    long pictures = 0;   // 0: no limit
    double waitSeconds = 10;
    double warmupSeconds = 0;  // latency samples of the first seconds are left out
    double throttleKBps = 0;   // read no faster than this (a slow tablet); 0: no limit
    int receiveBuffer = 0;     // SO_RCVBUF before connecting; 0: the system's
};

// The usage text, on standard error.
void printUsage();
// False on an unknown option, a missing value or a port out of range.
bool parseArgs(int argc, char** argv, Settings& s);

}  // namespace receiver
