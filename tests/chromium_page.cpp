#include "chromium_page.h"

#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace {

constexpr char kChromium[] = "/usr/bin/chromium";

std::string escapeJson(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<std::uint8_t> base64Decode(const std::string& text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::vector<std::uint8_t> out;
    std::uint32_t bits = 0;
    int have = 0;
    for (char c : text) {
        const int v = value(c);
        if (v < 0) continue;
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
        have += 6;
        if (have >= 8) {
            have -= 8;
            out.push_back(static_cast<std::uint8_t>(bits >> have));
        }
    }
    return out;
}

// GET `path` from the debugging port; the body, or empty.
std::string httpGet(int port, const std::string& path) {
    wstest::Client client;
    if (!client.connectRaw(port)) return {};
    client.sendBytes("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                     "\r\nConnection: close\r\n\r\n");
    const std::string all = client.readAll(3000);
    const std::size_t body = all.find("\r\n\r\n");
    return body == std::string::npos ? std::string() : all.substr(body + 4);
}

}  // namespace

bool ChromiumPage::installed() { return ::access(kChromium, X_OK) == 0; }

ChromiumPage::~ChromiumPage() {
    devtools_.reset();
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

bool ChromiumPage::start(int width, int height, int scale) {
    port_ = linktest::freePort();
    std::vector<std::string> args = {kChromium,
                                     "--headless=new",
                                     "--no-sandbox",
                                     "--disable-gpu",
                                     "--no-first-run",
                                     "--no-default-browser-check",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--remote-debugging-port=" + std::to_string(port_),
                                     "--user-data-dir=" + profile_.path(),
                                     "--window-size=" + std::to_string(width) + "," + std::to_string(height),
                                     "about:blank"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Its chatter stays out of the test's output.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, (profile_.path() + "/chromium.log").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const bool spawned = ::posix_spawn(&pid_, kChromium, &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!spawned) {
        pid_ = -1;
        return false;
    }
    std::string socketPath;
    for (int i = 0; i < 200 && socketPath.empty(); ++i) {
        platform::json::Value list;
        const bool listed = platform::json::parse(httpGet(port_, "/json/list"), list) &&
                            list.kind == platform::json::Value::Kind::array;
        if (listed) {
            for (const auto& target : list.items) {
                if (target.textOf("type") != "page") continue;
                const std::string url = target.textOf("webSocketDebuggerUrl");
                const std::size_t path = url.find('/', std::string("ws://").size());
                if (path != std::string::npos) socketPath = url.substr(path);
            }
        }
        if (socketPath.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (socketPath.empty()) return false;
    devtools_ = std::make_unique<wstest::Client>();
    if (!devtools_->open(port_, socketPath)) return false;
    // The window's size includes what headless Chromium keeps of its frame;
    // the page is given exactly the size asked for, like a tablet's screen.
    platform::json::Value ignored;
    return call("Emulation.setDeviceMetricsOverride",
                "{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) +
                    ",\"deviceScaleFactor\":" + std::to_string(scale) + ",\"mobile\":false}",
                ignored);
}

bool ChromiumPage::call(const std::string& method, const std::string& params, platform::json::Value& result) {
    if (!devtools_) return false;
    const int id = nextId_++;
    const std::string message =
        "{\"id\":" + std::to_string(id) + ",\"method\":\"" + method + "\",\"params\":" + params + "}";
    if (!devtools_->sendText(message)) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        wstest::Frame frame;
        if (!devtools_->next(frame, 30000)) return false;
        platform::json::Value answer;
        if (!platform::json::parse(std::string(frame.payload.begin(), frame.payload.end()), answer)) continue;
        if (answer.numberOf("id", -1) != id) continue;  // an event, or another answer
        if (answer.get("error") != nullptr) return false;
        const platform::json::Value* r = answer.get("result");
        if (r != nullptr) result = *r;
        return true;
    }
    return false;
}

bool ChromiumPage::navigate(const std::string& url) {
    platform::json::Value result;
    return call("Page.navigate", "{\"url\":\"" + escapeJson(url) + "\"}", result) && result.get("errorText") == nullptr;
}

bool ChromiumPage::reload() {
    platform::json::Value result;
    return call("Page.reload", "{\"ignoreCache\":true}", result);
}

bool ChromiumPage::evaluate(const std::string& expression, platform::json::Value& result) {
    platform::json::Value answer;
    if (!call("Runtime.evaluate",
              "{\"expression\":\"" + escapeJson(expression) + "\",\"returnByValue\":true,\"awaitPromise\":true}",
              answer))
        return false;
    if (answer.get("exceptionDetails") != nullptr) return false;
    const platform::json::Value* r = answer.get("result");
    if (r == nullptr) return false;
    const platform::json::Value* value = r->get("value");
    result = value != nullptr ? *value : platform::json::Value{};
    return true;
}

double ChromiumPage::number(const std::string& expression, double otherwise) {
    platform::json::Value value;
    if (!evaluate(expression, value) || value.kind != platform::json::Value::Kind::number) return otherwise;
    return value.number;
}

bool ChromiumPage::waitUntil(const std::string& expression, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
        platform::json::Value value;
        if (evaluate("!!(" + expression + ")", value) && value.boolean) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

bool ChromiumPage::screenshot(std::vector<std::uint8_t>& rgb, int& width, int& height) {
    platform::json::Value result;
    if (!call("Page.captureScreenshot", "{\"format\":\"png\"}", result)) return false;
    const std::vector<std::uint8_t> png = base64Decode(result.textOf("data"));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) return false;
    image.format = PNG_FORMAT_RGB;
    rgb.assign(PNG_IMAGE_SIZE(image), 0);
    if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) return false;
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return true;
}
