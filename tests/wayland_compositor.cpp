#include "wayland_compositor.h"

#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

constexpr int kStartTimeoutMs = 30000;
constexpr uid_t kNobody = 65534;

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        if (access((dirs.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Runs a program to its end with the given environment, its output
// thrown away; its exit status, or -1.
int runQuietly(std::vector<std::string> args, const std::vector<std::string>& env) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            dup2(quiet, 1);
            dup2(quiet, 2);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::string Sway::missing() {
    if (!onPath("sway") || !onPath("swaymsg")) return "sway is not installed (scripts/install-deps.sh)";
    return "sway did not start";
}

std::unique_ptr<Sway> Sway::start(int width, int height) {
    if (!onPath("sway") || !onPath("swaymsg")) return nullptr;
    std::unique_ptr<Sway> sway(new Sway());
    char pattern[] = "/tmp/vym-sway-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return nullptr;
    sway->directory_ = pattern;
    // The runtime directory must belong to the compositor's user alone.
    if (geteuid() == 0 && chown(pattern, kNobody, kNobody) != 0) return nullptr;
    chmod(pattern, 0700);
    const std::string config = sway->directory_ + "/config";
    {
        std::ofstream out(config);
        out << "output HEADLESS-1 mode " << width << "x" << height << " position 0 0 bg #000000 solid_color\n"
            << "default_border none\n"
            << "default_floating_border none\n"
            << "focus_follows_mouse no\n";
    }
    chmod(config.c_str(), 0644);
    if (!sway->launch()) return nullptr;
    return sway;
}

bool Sway::launch() {
    const std::string config = directory_ + "/config";
    std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin",
                                    "HOME=" + directory_,
                                    "XDG_RUNTIME_DIR=" + directory_,
                                    "WLR_BACKENDS=headless",
                                    "WLR_RENDERER=pixman",
                                    "WLR_LIBINPUT_NO_DEVICES=1",
                                    "WLR_HEADLESS_OUTPUTS=1"};
    std::vector<std::string> args;
    if (geteuid() == 0) args = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    for (const char* a : {"sway", "--config"}) args.push_back(a);
    args.push_back(config);
    const std::string log = directory_ + "/sway.log";

    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    pid_ = pid;
    socket_.clear();
    ipc_.clear();

    // Ready once both the Wayland socket and the IPC socket are there and a
    // command goes through.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid_ = -1;
            return false;
        }
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(directory_, ignored)) {
            std::string name = entry.path().filename().string();
            if (name.rfind("wayland-", 0) == 0 && name.find(".lock") == std::string::npos) socket_ = entry.path();
            if (name.rfind("sway-ipc.", 0) == 0) ipc_ = entry.path();
        }
        if (!socket_.empty() && !ipc_.empty() && command("nop")) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void Sway::pause() const {
    if (pid_ > 0) kill(pid_, SIGSTOP);
}

void Sway::resume() const {
    if (pid_ > 0) kill(pid_, SIGCONT);
}

void Sway::stop() {
    if (pid_ <= 0) return;
    resume();
    kill(pid_, SIGTERM);
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
}

bool Sway::restart() {
    const std::string before = socket_;
    stop();
    // Sockets of a compositor that was killed outright are left behind.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(directory_, ignored)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("wayland-", 0) == 0 || name.rfind("sway-ipc.", 0) == 0)
            std::filesystem::remove(entry.path(), ignored);
    }
    return launch() && socket_ == before;
}

Sway::~Sway() {
    stop();
    std::error_code ignored;
    if (!directory_.empty()) std::filesystem::remove_all(directory_, ignored);
}

bool Sway::command(const std::string& text) const {
    if (ipc_.empty()) return false;
    return runQuietly({"swaymsg", "-s", ipc_, text}, {}) == 0;
}

std::string Sway::query(const std::string& type) const {
    if (ipc_.empty()) return "";
    std::string command = "swaymsg -r -s '" + ipc_ + "' -t " + type + " 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return "";
    std::string text;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), p)) > 0) text.append(buffer, n);
    pclose(p);
    return text;
}

std::string Sway::sharedFile(const std::string& name) const { return directory_ + "/" + name; }

void Sway::becomeDisplay() const { setenv("WAYLAND_DISPLAY", socket_.c_str(), 1); }

bool writeFieldsPng(const std::string& path, int width, int height, std::uint32_t background,
                    const std::vector<Field>& fields) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    auto paint = [&](int x0, int y0, int w, int h, std::uint32_t colour) {
        for (int y = std::max(0, y0); y < std::min(height, y0 + h); ++y)
            for (int x = std::max(0, x0); x < std::min(width, x0 + w); ++x) {
                std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
                p[0] = static_cast<std::uint8_t>(colour >> 16);
                p[1] = static_cast<std::uint8_t>(colour >> 8);
                p[2] = static_cast<std::uint8_t>(colour);
            }
    };
    paint(0, 0, width, height, background);
    for (const Field& f : fields) paint(f.x, f.y, f.width, f.height, f.rgb);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    bool ok = png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
    chmod(path.c_str(), 0644);
    return ok;
}
