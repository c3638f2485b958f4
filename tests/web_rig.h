// The tablet's browser through the real adb: Xvfb showing a colour field,
// a private adb server, the device stand-in connected to it with the
// device's localhost carried through the reverse forward, vym-launch --web,
// and headless Chromium opening the page there as the tablet's browser
// would.
#pragma once

#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "chromium_page.h"
#include "launcher_support.h"

namespace webtest {

// The colour of the field on the screen: its picture through H.264 and
// the browser's conversion lands within a few steps of it.
constexpr std::uint32_t kField = 0x3060C0;

inline bool near(const Rgb& c, std::uint32_t rgb, int tolerance = 16) {
    auto off = [&](int have, int want) { return have - want > tolerance || want - have > tolerance; };
    return !off(c.r, (rgb >> 16) & 0xFF) && !off(c.g, (rgb >> 8) & 0xFF) && !off(c.b, rgb & 0xFF);
}

struct WebRig {
    std::unique_ptr<XServer> x;
    std::unique_ptr<XClient> painter;  // the field's, kept while the screen is shown
    std::unique_ptr<launchtest::AdbServer> adb;
    std::unique_ptr<AdbDeviceStandIn> device;
    std::unique_ptr<launchtest::LoggedProcess> launcher;
    std::unique_ptr<ChromiumPage> browser;
    int port = 0;       // the PC's and the device's reversed port
    int localPort = 0;  // where the device's localhost:port is reached here

    // The launcher is asked to stop, which stops its sender by its PID: a
    // launcher killed outright would leave the sender waiting for a tablet
    // for ever.
    ~WebRig() {
        browser.reset();
        if (launcher && launcher->running() && ::kill(launcher->pid(), SIGTERM) == 0) launcher->exitCode(10);
    }

    // Empty when all is up; otherwise what is missing.
    // `senderArgs` go to each sender after the launcher's own.
    std::string start(int screenWidth = 640, int screenHeight = 480, const std::vector<std::string>& senderArgs = {}) {
        if (!launchtest::adbInstalled()) return "Debian's adb is not installed";
        if (!ChromiumPage::installed()) return "Debian's chromium is not installed";
        x = XServer::xvfb(screenWidth, screenHeight);
        if (!x) return XServer::missing();
        x->becomeDisplay();
        painter = std::make_unique<XClient>(x->display());
        painter->fill(0, 0, screenWidth, screenHeight, kField);
        adb = std::make_unique<launchtest::AdbServer>();
        if (!adb->running()) return "the adb server did not start";
        device = std::make_unique<AdbDeviceStandIn>();
        if (!device->start()) return "the device stand-in could not listen";
        port = linktest::freePort();
        std::vector<std::string> args{launchtest::launcherProgram(),    "--port", std::to_string(port), "--sender",
                                      launchtest::binary("vym-sender"), "--web"};
        if (!senderArgs.empty()) {
            args.push_back("--");
            args.insert(args.end(), senderArgs.begin(), senderArgs.end());
        }
        launcher = std::make_unique<launchtest::LoggedProcess>(args);
        if (!adb->connect(device->serial())) return "adb connect failed";
        localPort = device->forwardLocalPort("tcp:" + std::to_string(port));
        if (localPort == 0) return "the device's localhost could not listen";
        browser = std::make_unique<ChromiumPage>();
        return "";
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(localPort) + "/"; }
    std::string log() const { return launcher ? launcher->log() : std::string(); }
};

}  // namespace webtest
