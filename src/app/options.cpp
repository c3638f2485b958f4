#include "app/options.h"

#include <climits>
#include <cstring>

#include "app/log.h"
#include "platform/kernel.h"

int atoiValue(const char* text) {
    if (text == nullptr) return 0;
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

namespace {

constexpr int kVirtualSideMin = 320;
constexpr int kVirtualSideMax = 8192;
constexpr char kVirtualSizeRule[] = "give WIDTHxHEIGHT with even sides from 320 to 8192";

// Reads the digits at `p` into `side`, at most five of them (more cannot
// be a side in range); false without a digit, and for a side that is odd
// or outside kVirtualSideMin..kVirtualSideMax.
bool readSide(const char*& p, int& side) {
    side = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (++digits > 5) return false;
        side = side * 10 + (*p - '0');
    }
    return digits > 0 && side >= kVirtualSideMin && side <= kVirtualSideMax && side % 2 == 0;
}

int clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

std::wstring wideFromUtf8(const char* text) {
    int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    if (MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length) <= 0) return std::wstring();
    wide.resize(static_cast<size_t>(length - 1));
    return wide;
}

}  // namespace

bool parseVirtualSize(const char* text, int& width, int& height) {
    if (text == nullptr) return false;
    const char* p = text;
    int w = 0;
    int h = 0;
    if (!readSide(p, w) || *p != 'x') return false;
    ++p;
    if (!readSide(p, h) || *p != '\0') return false;
    width = w;
    height = h;
    return true;
}

namespace {

// What a person types for the usage out of habit from other programs.
bool asksForUsage(const char* arg) {
    for (const char* habit : {"-h", "-help", "--h", "-?", "-H", "help"})
        if (std::strcmp(arg, habit) == 0) return true;
    return false;
}

}  // namespace

bool parse(int argc, char** argv, Options& options) {
    int i = 1;
    // The value of an option is always the next argument, whatever it looks
    // like; a value option at the end takes the empty text.
    auto next = [&i, &argc, &argv]() -> const char* {
        if (i + 1 < argc) {
            ++i;
            return argv[i];
        }
        return "";
    };
    for (; i < argc; ++i) {
        const char* arg = argv[i] != nullptr ? argv[i] : "";
        if (std::strcmp(arg, "--device") == 0) {
            options.device = wideFromUtf8(next());
        } else if (std::strcmp(arg, "--port") == 0) {
            options.port = atoiValue(next());
        } else if (std::strcmp(arg, "--fps") == 0) {
            options.fps = atoiValue(next());
        } else if (std::strcmp(arg, "--bitrate") == 0) {
            options.bitrate = atoiValue(next());
        } else if (std::strcmp(arg, "--maxrate") == 0) {
            options.maxrate = atoiValue(next());
        } else if (std::strcmp(arg, "--quality") == 0) {
            options.quality = atoiValue(next());
        } else if (std::strcmp(arg, "--gop") == 0) {
            options.gop = atoiValue(next());
        } else if (std::strcmp(arg, "--mft") == 0) {
            options.mft = atoiValue(next());
        } else if (std::strcmp(arg, "--list") == 0) {
            options.list = true;
        } else if (std::strcmp(arg, "--software") == 0) {
            options.software = true;
        } else if (std::strcmp(arg, "--copy") == 0) {
            options.copy = true;
        } else if (std::strcmp(arg, "--vbr") == 0) {
            options.vbr = true;
        } else if (std::strcmp(arg, "--no-adapt") == 0) {
            options.adapt = false;
        } else if (std::strcmp(arg, "--web") == 0) {
            options.web = true;
        } else if (std::strcmp(arg, "--input") == 0) {
            options.input = true;
        } else if (std::strcmp(arg, "--speed") == 0) {
            options.speed = atoiValue(next());
        } else if (std::strcmp(arg, "--qp") == 0) {
            options.qp = clamp(atoiValue(next()), 1, 51);
        } else if (std::strcmp(arg, "--no-nvenc") == 0) {
            options.noNvenc = true;
        } else if (std::strcmp(arg, "--depth") == 0) {
            options.depth = clamp(atoiValue(next()), 1, 3);
        } else if (std::strcmp(arg, "--virtual") == 0) {
            const bool given = i + 1 < argc;
            const char* size = next();
            if (!parseVirtualSize(size, options.virtualWidth, options.virtualHeight)) {
                if (given)
                    logf("bad virtual monitor size %s: %s", escapeControls(size).c_str(), kVirtualSizeRule);
                else
                    logf("--virtual needs a monitor size: %s", kVirtualSizeRule);
                return false;
            }
        } else if (std::strcmp(arg, "--help") == 0) {
            options.help = true;
        } else if (std::strcmp(arg, "--version") == 0) {
            options.version = true;
        } else if (asksForUsage(arg)) {
            logf("unknown option %s: for the usage, run vym-sender --help", escapeControls(arg).c_str());
            return false;
        } else {
            logf("unknown option %s", escapeControls(arg).c_str());
            return false;
        }
    }
    // The raw link has no way back from the tablet: only the page sends
    // pointer events.
    if (options.input && !options.web && !options.help && !options.version) {
        logf("--input needs --web");
        return false;
    }
    options.fps = clamp(options.fps, 1, 240);
    return true;
}
