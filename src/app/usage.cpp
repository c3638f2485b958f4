#include "app/usage.h"

#ifndef VYM_VERSION
#define VYM_VERSION "unknown"
#endif

// Kept beside the parser's own list: a test reads the parser's source and
// checks that every option it knows is named here.
const char* usageText() {
    return "Usage: vym-sender [OPTION]...\n"
           "Shows one monitor live on a tablet that connects through the adb forwarder\n"
           "on 127.0.0.1. One process serves one connection; a launcher (vym-launch)\n"
           "starts it again for the next one and acts on its exit code.\n"
           "\n"
           "Options (an option and its value are two arguments):\n"
           "  --device NAME   monitor to capture, matched without regard to case\n"
           "  --port N        TCP port on 127.0.0.1 (7777)\n"
           "  --fps N         picture rate, clamped to 1..240 (60)\n"
           "  --bitrate K     mean bit rate of constrained VBR, kbit/s; in quality mode the rate\n"
           "                  the x264 encoder keeps pictures under (25000)\n"
           "  --maxrate K     maximum bit rate of constrained VBR and the NVENC cap, kbit/s (40000)\n"
           "  --quality N     quality target of quality-based rate control (85)\n"
           "  --gop N         pictures between IDR pictures (240)\n"
           "  --mft N         index of the one encoder to try; negative tries all (-1)\n"
           "  --list          list monitors and the encoder that would be used, then exit\n"
           "  --software      consider software encoders as well as hardware ones\n"
           "  --copy          always read pictures back to memory\n"
           "  --vbr           constrained VBR instead of quality-based rate control\n"
           "  --no-adapt      no link-speed adaptation\n"
           "  --speed N       quality-versus-speed setting; negative leaves the encoder's own (-1)\n"
           "  --qp N          NVENC quality target, clamped to 1..51 (22)\n"
           "  --no-nvenc      never try the direct NVIDIA encoder\n"
           "  --depth N       pictures an asynchronous encoder may hold unasked, 1..3 (1)\n"
           "  --virtual WxH   make a monitor of that size (even sides, 320..8192) to the right of\n"
           "                  the desktop for the tablet and capture it; it goes when the process ends\n"
           "  --help          this text, then exit\n"
           "  --version       the version, then exit\n"
           "\n"
           "Exit codes:\n"
           "  0  list mode finished, or the tablet connection ended\n"
           "  1  an unknown command-line argument, or a bad --virtual size\n"
           "  2  the listener, the capture, the virtual monitor or the conversion could not be set up,\n"
           "     or accepting failed\n"
           "  3  Media Foundation did not start, or no encoder could be set up\n"
           "  4  the video encoder keeps failing; the launcher should pick another encoder\n"
           "\n"
           "Environment:\n"
           "  VYM_PROBE        when set, every NVENC picture is encoded twice and the second timed\n"
           "  WAYLAND_DISPLAY  a wlroots compositor or, without screen copy, the desktop portal\n"
           "  DISPLAY          the X server, when there is no Wayland compositor\n"
           "  SWAYSOCK         sway's command socket, through which the virtual monitor is made\n"
           "  XDG_STATE_HOME   where the desktop portal's restore token is kept\n"
           "\n"
           "Log lines go to standard error.\n";
}

const char* versionText() { return "vym-sender " VYM_VERSION "\n"; }
