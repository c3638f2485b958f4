// The command-line settings: the program's only configuration.
#pragma once

#include <string>

struct Options {
    std::wstring device;  // monitor to capture, matched without regard to case
    int port = 7777;
    int fps = 60;         // 1..240
    int bitrate = 25000;  // kbit/s, mean rate of constrained VBR
    int maxrate = 40000;  // kbit/s, peak rate; also the NVENC cap
    int quality = 85;     // quality-mode target
    int gop = 240;        // pictures between IDR pictures
    int mft = -1;         // the one encoder index to try; negative tries all
    bool list = false;
    bool software = false;
    int qp = 22;  // NVENC quality target, 1..51
    bool noNvenc = false;
    int depth = 1;   // pictures an asynchronous encoder may hold unasked, 1..3
    int speed = -1;  // quality-versus-speed; negative leaves the encoder's own
    bool vbr = false;
    bool copy = false;
    bool adapt = true;
    // HTTP on the listener: the tablet's browser gets a page, and the
    // stream goes over the page's WebSocket.
    bool web = false;
    // The page's pointer events move, click and scroll on the captured
    // monitor; only with web.
    bool input = false;
    // The size of a monitor made for the tablet; 0 x 0 makes none.
    int virtualWidth = 0;
    int virtualHeight = 0;
    // Asked for the usage or the version instead of a run; a launcher
    // never passes these.
    bool help = false;
    bool version = false;
};

// Reads argv[1..] into `options`, which holds the defaults beforehand.
// Writes "unknown option %s" and returns false at the first argument that is
// no option (with the way to the usage for "-h" and the like), and "bad
// virtual monitor size %s: give WIDTHxHEIGHT with even sides from 320 to
// 8192" at a --virtual size that is anything else ("--virtual needs a
// monitor size: ..." when none follows).
bool parse(int argc, char** argv, Options& options);

// What `atoi` gives for a text, without its undefined behaviour: leading
// white space, an optional sign and the digits up to the first other
// character. A value outside the int range saturates at INT_MIN or INT_MAX.
int atoiValue(const char* text);

// A monitor size written WIDTHxHEIGHT, each side decimal digits only, even
// and within 320..8192; false for anything else.
bool parseVirtualSize(const char* text, int& width, int& height);
