#include "launcher_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>

#include <algorithm>
#include <fstream>

#include "h264_decoder.h"
#include "stream_splitter.h"

extern char** environ;

namespace launchtest {

// The processes whose parent is `pid`.
std::set<pid_t> childrenOf(pid_t pid) {
    std::set<pid_t> children;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return children;
    while (dirent* entry = ::readdir(proc)) {
        // atoi() gives 0 for names such as "self" or "meminfo", so the test below leaves just the
        // numbered process directories.
        const pid_t candidate = static_cast<pid_t>(std::atoi(entry->d_name));
        if (candidate <= 0) continue;
        std::ifstream stat("/proc/" + std::to_string(candidate) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // "PID (name) STATE PPID ...": the name may hold spaces, so read
        // after its closing parenthesis.
        const std::size_t close = text.rfind(')');
        // A process can end between readdir() and the open; its text is then empty, no parenthesis
        // is found and it is skipped.
        if (close == std::string::npos) continue;
        char state = 0;
        int parent = 0;
        // For "12 (a b) S 7 ..." the scan starts after the parenthesis and reads state S and
        // parent 7.
        if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == pid)
            children.insert(candidate);
    }
    ::closedir(proc);
    return children;
}

LoggedProcess::LoggedProcess(std::vector<std::string> args) {
    int ends[2];
    // O_CLOEXEC closes both original ends at exec, while the dup2() copies on 1 and 2 stay open.
    // When the pipe cannot be made, pid_ and output_ stay -1 and running() is false.
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(ends[1], 1);
        ::dup2(ends[1], 2);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(ends[1]);
    // The parent has closed its own write end above; while it held one, read() could never report
    // the end of the output.
    output_ = ends[0];
}

LoggedProcess::~LoggedProcess() {
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) ::close(output_);
}

// False means that the output has ended or cannot be read. A wait that passes without data returns
// true, so callers have to keep their own deadline.
bool LoggedProcess::readSome(int ms) {
    pollfd p{output_, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return true;
    char buffer[4096];
    const ssize_t n = ::read(output_, buffer, sizeof(buffer));
    if (n <= 0) return false;
    pending_.append(buffer, static_cast<size_t>(n));
    size_t end;
    // A read may stop in the middle of a line: "ab\ncd" stores "ab" and keeps "cd" in pending_
    // until its newline comes. count() and log() see complete lines only.
    while ((end = pending_.find('\n')) != std::string::npos) {
        lines_.push_back(pending_.substr(0, end));
        pending_.erase(0, end + 1);
    }
    return true;
}

bool LoggedProcess::waitFor(const std::string& text, int seconds, int times) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        // Lines from before this call count too, so waiting for something already printed returns
        // at once. To wait for a repeat, pass a higher `times`.
        if (count(text) >= times) return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || !readSome(static_cast<int>(std::min<long long>(left, 200)))) return count(text) >= times;
    }
}

// Counts lines, not occurrences: a line holding `text` twice adds one.
int LoggedProcess::count(const std::string& text) const {
    return static_cast<int>(std::count_if(lines_.begin(), lines_.end(),
                                          [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

std::string LoggedProcess::log() const {
    std::string out;
    for (const std::string& l : lines_) out += l + "\n";
    return out;
}

int LoggedProcess::exitCode(int seconds) {
    // Twenty rounds of 50 ms make a second, so exitCode(15) tries up to 300 times. The output is
    // read in each round because a child facing a full pipe would block in write() and not reach
    // its exit. Once reaped, later calls return the stored code without waiting.
    for (int i = 0; !reaped_ && i < seconds * 20; ++i) {
        readSome(0);
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            reaped_ = true;
            // A child ended by a signal gives -1, the same as one that has not ended; running()
            // tells the two apart.
            code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        ::usleep(50'000);
    }
    while (reaped_ && readSome(0) && !pending_.empty()) {
    }
    return code_;
}

AdbServer::AdbServer() {
    port_ = linktest::freePort();
    ::setenv("HOME", home_.path().c_str(), 1);
    ::setenv("ANDROID_ADB_SERVER_PORT", std::to_string(port_).c_str(), 1);
    const std::string logPath = home_.path() + "/server.log";
    pid_ = ::fork();
    if (pid_ == 0) {
        const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(log, 1);
        ::dup2(log, 2);
        ::execl("/usr/bin/adb", "adb", "-P", std::to_string(port_).c_str(), "server", "nodaemon",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Up to 100 tries, 50 ms apart, give the server about five seconds to listen. If it does not,
    // it is killed and running() is false, which Rig::start reports.
    for (int i = 0; i < 100; ++i) {
        const int fd = linktest::connectTo(port_);
        if (fd >= 0) {
            ::close(fd);
            return;
        }
        ::usleep(50'000);
    }
    kill();
}

AdbServer::~AdbServer() {
    // A server the launcher's adb started again after kill() is a daemon of
    // its own; it is asked to go.
    if (pid_ <= 0) (void)!std::system("/usr/bin/adb kill-server >/dev/null 2>&1");
    kill();
}

void AdbServer::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    // Makes running() false and a second kill() harmless, so the destructor can call it after a
    // test already has.
    pid_ = -1;
}

bool AdbServer::connect(const std::string& serial) const {
    LoggedProcess adb({"/usr/bin/adb", "connect", serial});
    adb.exitCode(20);
    // Goes by the printed text, so "already connected to" counts as success too.
    return adb.count("connected to " + serial) > 0;
}

bool AdbServer::disconnect(const std::string& serial) const {
    LoggedProcess adb({"/usr/bin/adb", "disconnect", serial});
    return adb.exitCode(20) == 0;
}

ScreenPainter::ScreenPainter(const std::string& display, int width, int height, int left) {
    // The arguments are captured by value because the thread outlives the constructor call. It
    // opens its own X connection, and ends without painting if that fails.
    thread_ = std::thread([this, display, width, height, left] {
        XClient client(display);
        if (!client.connected()) return;
        std::uint32_t seed = 1;
        const int block = 32;
        while (!stop_.load()) {
            for (int y = 0; y < height; y += block)
                for (int x = 0; x < width; x += block) {
                    // The unsigned product wraps by design, and the shift leaves a 24-bit colour.
                    // The seed starts at 1, so each run paints the same sequence.
                    seed = seed * 1664525u + 1013904223u;
                    client.fill(left + x, y, block, block, seed >> 8);
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
    });
}

ScreenPainter::~ScreenPainter() {
    // The flag has to be set before join(), or the loop would never end; destroying a thread that
    // is still joinable would terminate the program.
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
}

int decodablePictures(AdbDeviceStandIn& device, std::uint32_t stream) {
    std::vector<AdbDeviceStandIn::Chunk> chunks;
    device.take(stream, chunks);
    receiver::TrailerSplitter splitter;
    for (const auto& c : chunks) splitter.feed(c.bytes.data(), c.bytes.size(), c.arrivalUs);
    H264Decoder decoder;
    receiver::Picture picture;
    while (splitter.next(picture)) {
        // One picture that fails to decode makes the whole result -1, however many decoded before
        // it.
        if (!decoder.decode(std::vector<std::uint8_t>(picture.bytes.begin(), picture.bytes.end()))) return -1;
    }
    decoder.finish();
    return static_cast<int>(decoder.pictures().size());
}

// On a failure the parts already started stay in the Rig and are ended by its destructor, in
// reverse order of declaration: the launcher goes first and the X server last.
std::string Rig::start(const std::string& sender, std::vector<std::string> extra) {
    if (!adbInstalled()) return "Debian's adb is not installed";
    x = xorg ? XServer::xorgDummy() : XServer::xvfb(640, 480);
    if (!x)
        return xorg && XServer::xorgDummyInstalled() ? "Xorg with the dummy driver did not start" : XServer::missing();
    x->becomeDisplay();
    adb = std::make_unique<AdbServer>();
    if (!adb->running()) return "the adb server did not start";
    device = std::make_unique<AdbDeviceStandIn>();
    if (!device->start()) return "the device stand-in could not listen";
    device->refuseReverses(refusedReverses);
    // A second tablet's sender listens on the next port: that one is free
    // as well (the test's ports lie among the ones the system hands out to
    // connections).
    for (int tries = 0; tries < 20; ++tries) {
        port = linktest::freePort();
        const int next = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port + 1));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // With port 40000 this tries 40001 on loopback. The socket is closed again straight away,
        // so the port is free for the sender to bind.
        const bool free = ::bind(next, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        ::close(next);
        if (free) break;
    }
    std::vector<std::string> args = {launcherProgram(), "--port", std::to_string(port), "--sender", sender};
    if (!adbProgram.empty()) {
        args.push_back("--adb");
        args.push_back(adbProgram);
    }
    // The extra arguments go last, so a "--" among them and the sender options after it follow all
    // of the launcher's own options.
    args.insert(args.end(), extra.begin(), extra.end());
    launcher = std::make_unique<LoggedProcess>(args);
    if (connectDevice && !adb->connect(device->serial())) return "adb connect failed";
    if (paint)
        painter = xorg ? std::make_unique<ScreenPainter>(x->display(), 640, 480, 1920)
                       : std::make_unique<ScreenPainter>(x->display(), 640, 480);
    return "";
}

std::uint32_t Rig::openWhenReady(int n) {
    // Matches the first tablet's sender alone: lines of a further one begin "sender for SERIAL:"
    // and do not contain this text.
    if (!launcher->waitFor("sender: ready: waiting for the tablet", 30, n)) return 0;
    if (!device->waitForReverse(deviceSide(), 10)) return 0;
    const std::uint32_t stream = device->openReversed(deviceSide());
    return stream != 0 && device->waitOpened(stream, 10) ? stream : 0;
}

}  // namespace launchtest
