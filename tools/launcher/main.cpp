// vym-launch: runs vym-sender for one tablet connection after another on
// Linux, with Debian's adb forwarding each device's port to the PC.
#include <cstdio>

#include "launch_options.h"
#include "launcher.h"
#include "program_path.h"

#ifndef VYM_VERSION
#define VYM_VERSION "unknown"
#endif

int main(int argc, char** argv) {
    LaunchOptions options;
    if (!parseLaunchOptions(argc, argv, options)) return 1;
    if (options.help || options.version) {
        std::fputs(options.help ? launchUsageText() : "vym-launch " VYM_VERSION "\n", stdout);
        return 0;
    }
    // The listing needs no adb.
    const std::string adb = options.list          ? std::string()
                            : options.adb.empty() ? findOnPath("adb")
                                                  : findOnPath(options.adb);
    if (adb.empty() && !options.list) {
        if (options.adb.empty())
            std::fprintf(stderr, "adb not found; install Debian's adb package\n");
        else
            std::fprintf(stderr, "adb not found at %s\n", options.adb.c_str());
        return 2;
    }
    std::string sender = options.sender;
    if (sender.empty()) sender = besideSelf("vym-sender");
    if (sender.empty()) sender = findOnPath("vym-sender");
    if (sender.empty() || !isExecutable(sender)) {
        std::fprintf(stderr, "vym-sender not found%s%s\n", options.sender.empty() ? "" : " at ",
                     options.sender.c_str());
        return 2;
    }
    if (options.list) return listDesktop(sender);
    return runLauncher(options, adb, sender);
}
