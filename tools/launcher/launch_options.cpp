#include "launch_options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Only whole numbers: a port that atoi would read as something else would
// put the reverse forward and the sender on different ports.
bool readPort(const char* text, int& port) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || value < 1 || value > 65535) return false;
    port = static_cast<int>(value);
    return true;
}

}  // namespace

bool parseLaunchOptions(int argc, char** argv, LaunchOptions& options) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(arg, "--") == 0) {
            for (++i; i < argc; ++i) options.senderArgs.emplace_back(argv[i]);
            break;
        } else if (std::strcmp(arg, "--port") == 0) {
            if (!hasValue || !readPort(argv[i + 1], options.port)) {
                std::fprintf(stderr, "vym-launch: --port needs a port number from 1 to 65535\n");
                return false;
            }
            ++i;
        } else if (std::strcmp(arg, "--adb") == 0 || std::strcmp(arg, "--sender") == 0) {
            if (!hasValue) {
                std::fprintf(stderr, "vym-launch: %s needs a path\n", arg);
                return false;
            }
            (arg[2] == 'a' ? options.adb : options.sender) = argv[++i];
        } else if (std::strcmp(arg, "--once") == 0) {
            options.once = true;
        } else if (std::strcmp(arg, "--hardware-only") == 0) {
            options.hardwareOnly = true;
        } else if (std::strcmp(arg, "--verbose") == 0) {
            options.verbose = true;
        } else if (std::strcmp(arg, "--list") == 0) {
            options.list = true;
        } else if (std::strcmp(arg, "--web") == 0) {
            options.web = true;
        } else if (std::strcmp(arg, "--help") == 0) {
            options.help = true;
        } else if (std::strcmp(arg, "--version") == 0) {
            options.version = true;
        } else {
            std::fprintf(stderr, "vym-launch: unknown option %s (see vym-launch --help)\n", arg);
            return false;
        }
    }
    if (options.web) options.senderArgs.emplace_back("--web");
    return true;
}

const char* launchUsageText() {
    return "Usage: vym-launch [OPTION]... [-- SENDER-OPTION...]\n"
           "Watches for Android devices through adb, sets up the reverse forward of the\n"
           "port for each device that comes online, and runs vym-sender for one tablet\n"
           "connection after another, acting on its exit codes.\n"
           "\n"
           "Options:\n"
           "  --port N          TCP port on the device and on 127.0.0.1 (7777)\n"
           "  --adb PATH        the adb program (default: adb on PATH)\n"
           "  --sender PATH     the sender (default: vym-sender beside vym-launch, else on PATH)\n"
           "  --once            serve one tablet connection, then exit with the sender's code\n"
           "  --hardware-only   do not add --software to the sender's options\n"
           "  --verbose         pass on the sender's statistics every 5 s, instead of a short\n"
           "                    status line at most once a minute\n"
           "  --list            the monitors of this desktop and whether the tablet's own\n"
           "                    monitor (-- --virtual WxH) can be made here, then exit\n"
           "  --web             start the sender with --web: no app on the tablet, its browser\n"
           "                    opens http://localhost:PORT and shows the stream\n"
           "  --help            this text, then exit\n"
           "  --version         the version, then exit\n"
           "\n"
           "Everything after -- is passed to vym-sender, for example\n"
           "  vym-launch -- --device HDMI-1\n"
           "\n"
           "Exit codes:\n"
           "  0  stopped by SIGINT or SIGTERM, or --once and the connection ended\n"
           "  1  an unknown option, or the sender refused its options\n"
           "  2  no display (DISPLAY, WAYLAND_DISPLAY), adb or vym-sender not found, the port\n"
           "     in use (by another vym-launch or another program), or the sender could not\n"
           "     set up 10 times in a row\n"
           "  3  the sender found no encoder\n";
}
