// Debian's Chromium, headless, driven through its debugging protocol: one
// page that the test navigates, evaluates script in and takes screenshots
// of. Killed with its PID at the end.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "link_support.h"
#include "platform/linux/base/json.h"
#include "ws_client.h"

class ChromiumPage {
public:
    ~ChromiumPage();
    static bool installed();
    // Starts the browser with a page of `width` x `height` CSS pixels at
    // `scale` device pixels each and connects to it; false when either
    // fails.
    bool start(int width, int height, int scale = 1);
    // Loads `url` (returns once the navigation is committed).
    bool navigate(const std::string& url);
    bool reload();
    // Runs `expression` in the page; its value (by value, as JSON) in
    // `result`. False when it throws or the browser does not answer.
    bool evaluate(const std::string& expression, platform::json::Value& result);
    // A number the page computes, or `otherwise`.
    double number(const std::string& expression, double otherwise = -1);
    // Waits up to `ms` for `expression` to be true in the page.
    bool waitUntil(const std::string& expression, int ms);
    // A screenshot of the page as 8-bit RGB rows.
    bool screenshot(std::vector<std::uint8_t>& rgb, int& width, int& height);
    // One method of the protocol; the answer's "result" in `result`.
    bool call(const std::string& method, const std::string& params, platform::json::Value& result);

private:
    pid_t pid_ = -1;
    linktest::TempDir profile_;
    int port_ = 0;
    int nextId_ = 1;
    std::unique_ptr<wstest::Client> devtools_;
};

// The colour at (x, y) of an RGB image.
struct Rgb {
    int r, g, b;
};
inline Rgb pixelAt(const std::vector<std::uint8_t>& rgb, int width, int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
    return Rgb{rgb[at], rgb[at + 1], rgb[at + 2]};
}
