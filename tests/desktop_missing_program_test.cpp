// The sender started where there is no desktop to capture: without DISPLAY
// and WAYLAND_DISPLAY, or with one naming a display that is not there. One
// line names what is missing and the exit code is 2, before any monitor,
// port or encoder is looked at.
#include <gtest/gtest.h>

#include "e2e_pipeline.h"
#include "link_support.h"

namespace {

struct Case {
    const char* display;  // DISPLAY, or empty for none
    const char* wayland;  // WAYLAND_DISPLAY, or empty for none
    std::vector<std::string> args;
    const char* line;
};

TEST(DesktopMissing, OneLineNamesWhatIsMissingAndTheExitCodeIsTwo) {
    linktest::TempDir runtime;
    const std::vector<Case> cases = {
        {"", "", {"--software"}, "no display: neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {"", "", {"--list", "--software"}, "no display: neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {"", "", {"--virtual", "1280x800"}, "no display: neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {":55", "", {"--software", "--device", "HDMI-1"}, "cannot open the X display :55"},
        {"", "wayland-55", {"--software"}, "cannot reach the Wayland compositor wayland-55"},
        {":55",
         "wayland-55",
         {"--list"},
         "cannot open the X display :55 (nor reach the Wayland compositor wayland-55)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.display) + " / " + c.wayland + " / " + c.args[0]);
        std::vector<std::string> args = {e2e::senderPath(), "--port", std::to_string(linktest::freePort())};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // libwayland complains on its own when it has no runtime directory.
        std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + runtime.path()};
        if (*c.wayland != '\0') env.push_back(std::string("WAYLAND_DISPLAY=") + c.wayland);
        e2e::Child sender(args, c.display, runtime.path() + "/out", runtime.path() + "/err", env);
        EXPECT_EQ(sender.waitMs(20000), 2);
        EXPECT_EQ(e2e::readFile(runtime.path() + "/err"), std::string(c.line) + "\n");
    }
}

}  // namespace
