/*
 * Turns argv into a Settings object and prints the help text. parseArgs walks the arguments once
 * and writes each recognised option straight into the caller's object, so a field whose option is
 * absent keeps the value it had on entry. Failure shows only in its result: it prints nothing
 * itself.
 */
#include "settings.h"

#include <cstdio>
#include <cstdlib>

namespace receiver {

void printUsage() {
    std::fprintf(
        stderr,
        "usage: vym-receiver [--host A] [--port N] [--listen] [--plain] [--png FILE] [--window]\n"
        "                    [--seconds S] [--pictures N] [--stamp] [--wait S] [--warmup S] [--quiet] [--verbose]\n"
        "                    [--throttle KB/s] [--rcvbuf BYTES]\n"
        "  --plain    plain Annex-B stream without trailers; pictures are timed by arrival\n"
        "  --listen   accept one connection instead of connecting\n"
        "  --stamp    also read the demo scene's time stamps from each picture, and count\n"
        "             pictures whose first and last stamp differ (torn)\n"
        "  --wait S   keep trying to connect for S seconds (default 10)\n"
        "  --warmup S leave the latency of the first S seconds out of the figures\n"
        "  --throttle KB/s  read no faster than this, like a slow link to a tablet\n");
}

// A repeated option is accepted and the last one wins. On false, options ahead of the bad one have
// already been stored in s.
bool parseArgs(int argc, char** argv, Settings& s) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Moves i past the value so the loop does not read it as an option; "--host --plain"
        // therefore makes "--plain" the host. With nothing left it returns false, no later branch
        // matches the name, and the final else rejects the line.
        auto value = [&](const char*& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        const char* v = nullptr;
        if (a == "--host" && value(v))
            s.host = v;
        else if (a == "--port" && value(v))
            s.port = std::atoi(v);
        else if (a == "--png" && value(v))
            s.png = v;
        else if (a == "--seconds" && value(v))
            s.seconds = std::atof(v);
        else if (a == "--pictures" && value(v))
            s.pictures = std::atol(v);
        else if (a == "--wait" && value(v))
            s.waitSeconds = std::atof(v);
        else if (a == "--warmup" && value(v))
            s.warmupSeconds = std::atof(v);
        else if (a == "--throttle" && value(v))
            s.throttleKBps = std::atof(v);
        else if (a == "--rcvbuf" && value(v))
            s.receiveBuffer = std::atoi(v);
        else if (a == "--listen")
            s.listen = true;
        else if (a == "--plain")
            s.plain = true;
        else if (a == "--window")
            s.window = true;
        else if (a == "--stamp")
            s.stamp = true;
        else if (a == "--quiet")
            s.quiet = true;
        else if (a == "--verbose")
            s.verbose = true;
        else
            return false;
    }
    // atoi yields 0 for text without a leading number, so "--port abc" fails here just as 70000
    // does.
    return s.port > 0 && s.port < 65536;
}

}  // namespace receiver
