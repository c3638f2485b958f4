// The delay from the capture of a painted frame to the picture drawn in the
// tablet's page, as the page itself measures it: Debian's Chromium
// (headless) opens the page through a device stand-in connected to the
// running adb server, as the tablet's browser opens it through adb
// reverse, and after SECONDS the page's own figures are read back.
//
//   web_delay PORT SECONDS WIDTHxHEIGHT
//
// PORT is the sender's (started with --web); the page's viewport is
// WIDTH x HEIGHT CSS pixels at two device pixels each, like a tablet's.
// Prints one line: pictures, pictures/s, delay median, 95th percentile and
// max, leaving out the first two seconds.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "adb_device.h"
#include "chromium_page.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: web_delay PORT SECONDS WIDTHxHEIGHT\n");
        return 1;
    }
    const int port = std::atoi(argv[1]);
    const int seconds = std::atoi(argv[2]);
    int width = 0, height = 0;
    if (std::sscanf(argv[3], "%dx%d", &width, &height) != 2) return 1;

    AdbDeviceStandIn device;
    if (!device.start()) return 1;
    const std::string serial = device.serial();
    const std::string endpoint = "tcp:" + std::to_string(port);
    if (std::system(("adb connect " + serial + " >/dev/null").c_str()) != 0 || !device.waitForConnected(true, 10) ||
        std::system(("adb -s " + serial + " reverse " + endpoint + " " + endpoint).c_str()) != 0) {
        std::printf("web: the device stand-in could not be connected\n");
        return 1;
    }
    const int localPort = device.forwardLocalPort(endpoint);
    ChromiumPage browser;
    if (localPort == 0 || !browser.start(width, height, 2) ||
        !browser.navigate("http://127.0.0.1:" + std::to_string(localPort) + "/") ||
        !browser.waitUntil("window.vym && vym.pictures > 0 && vym.offsetUs !== null", 30000)) {
        std::printf("web: the page showed no picture\n");
        return 1;
    }
    ::sleep(2);
    const double skipped = browser.number("vym.delaysMs.length", 0);
    const double picturesBefore = browser.number("vym.pictures", 0);
    ::sleep(static_cast<unsigned>(seconds));
    const double picturesAfter = browser.number("vym.pictures", 0);
    platform::json::Value list;
    if (!browser.evaluate("vym.delaysMs.slice(" + std::to_string(static_cast<long>(skipped)) + ")", list) ||
        list.items.empty()) {
        std::printf("web: no delays\n");
        return 1;
    }
    std::vector<double> ms;
    for (const auto& v : list.items) ms.push_back(v.number);
    std::sort(ms.begin(), ms.end());
    std::printf("web page through adb: %zu pictures, %.1f pictures/s, delay median %.2f ms, p95 %.2f ms, max %.2f ms\n",
                ms.size(), (picturesAfter - picturesBefore) / seconds, ms[ms.size() / 2], ms[ms.size() * 95 / 100],
                ms.back());
    (void)!std::system(("adb disconnect " + serial + " >/dev/null").c_str());
    return 0;
}
