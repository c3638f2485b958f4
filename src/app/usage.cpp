#include "app/usage.h"

#ifndef VYM_VERSION
#define VYM_VERSION "unknown"
#endif

// The direct NVIDIA encoder exists only on Windows; its options do nothing
// elsewhere, and say so.
#ifdef _WIN32
#define VYM_QP_DEFAULT "(22)"
#define VYM_WINDOWS_ONLY ""
#else
#define VYM_QP_DEFAULT "(22; Windows only)"
#define VYM_WINDOWS_ONLY " (Windows only)"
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
           "  --web           speak HTTP: the tablet's browser opens http://localhost:PORT and\n"
           "                  gets a page that shows the stream, sent over its WebSocket\n"
           "  --input         with --web: touch and pen on the page move, click and scroll on the\n"
           "                  monitor shown\n"
           "  --speed N       quality-versus-speed setting; negative leaves the encoder's own (-1)\n"
           "  --qp N          NVENC quality target, clamped to 1..51 " VYM_QP_DEFAULT
           "\n"
           "  --no-nvenc      never try the direct NVIDIA encoder" VYM_WINDOWS_ONLY
           "\n"
           "  --depth N       pictures an asynchronous encoder may hold unasked, 1..3 (1)\n"
           "  --virtual WxH   make a monitor of that size (even sides, 320..8192) to the right of\n"
           "                  the desktop for the tablet and capture it; it goes when the process ends\n"
           "  --help          this text, then exit\n"
           "  --version       the version, then exit\n"
           "\n"
           "Exit codes:\n"
           "  0  list mode finished, or the tablet connection ended: start it again for the next one\n"
           "  1  an unknown command-line argument, or a bad --virtual size: correct the command line\n"
           "     as the line says (--help lists the options)\n"
           "  2  the listener, the capture, the virtual monitor or the conversion could not be set up,\n"
           "     or accepting failed: its last line says which; free the port or choose another\n"
           "     (--port), start it in the desktop session, or name a monitor --list shows\n"
           "  3  Media Foundation did not start, or no encoder could be set up: add --software, or\n"
           "     install the system's media features (Windows N editions)\n"
           "  4  the video encoder keeps failing: start it again with the next encoder (--mft N)\n"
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
