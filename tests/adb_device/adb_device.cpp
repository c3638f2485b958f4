/*
 * Plays the device's end of the adb wire protocol over a loopback TCP port. One thread runs serve:
 * it polls the sockets, handle decodes and answers the host's packets, and acceptForwarded and
 * carryLocal pass local connections on as streams. The public methods share the stream table, the
 * reverses and the host's socket with that thread under mutex_, and wait for changes on changed_.
 * start comes first, since it makes the port, the wake pipe and the thread.
 */
#include "adb_device.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "adb_packet.h"

namespace {

// What a device tells the host about itself in its CNXN; the host shows the
// model in `adb devices -l` and needs nothing more for forwarding.
constexpr char kBanner[] = "device::ro.product.name=standin;ro.product.model=StandIn;ro.product.device=standin;";
// The largest payload the device takes; what the host's CNXN offers bounds
// what the device sends.
constexpr std::uint32_t kDeviceMaxPayload = 256 * 1024;

std::string hex4(std::size_t length) {
    char text[8];
    std::snprintf(text, sizeof(text), "%04zx", length);
    return text;
}

}  // namespace

std::int64_t AdbDeviceStandIn::nowUs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

// The thread uses the sockets and streams below, so it is told to stop, woken and joined before
// they are closed. The byte in the pipe ends a poll that could otherwise last out its timeout.
AdbDeviceStandIn::~AdbDeviceStandIn() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    if (wakeFds_[1] >= 0) {
        const char byte = 0;
        (void)!::write(wakeFds_[1], &byte, 1);
    }
    if (thread_.joinable()) thread_.join();
    if (hostFd_ >= 0) ::close(hostFd_);
    if (listenFd_ >= 0) ::close(listenFd_);
    if (forwardFd_ >= 0) ::close(forwardFd_);
    for (auto& [id, s] : streams_) closeLocal(s);
    for (int fd : wakeFds_)
        if (fd >= 0) ::close(fd);
}

// Binding to port 0 lets the system pick a free port, which getsockname reads back into port_
// before the thread starts. On failure, what was opened stays for the destructor to close.
bool AdbDeviceStandIn::start() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return false;
    if (::listen(listenFd_, 4) != 0) return false;
    socklen_t length = sizeof(address);
    if (::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
    port_ = ntohs(address.sin_port);
    if (::pipe2(wakeFds_, O_CLOEXEC) != 0) return false;
    thread_ = std::thread([this] { serve(); });
    return true;
}

void AdbDeviceStandIn::serve() {
    std::vector<std::uint8_t> pending;
    for (;;) {
        int hostFd;
        std::vector<pollfd> fds;
        std::vector<std::uint32_t> carried;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) return;
            hostFd = hostFd_;
            // The first four places are fixed and the code below counts on them; streams follow
            // from index 4, in the order of carried. poll skips a negative descriptor, so a
            // missing host or forward port needs no case of its own.
            fds = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}, {hostFd, POLLIN, 0}, {forwardFd_, POLLIN, 0}};
            // A local connection is read only while no write of its bytes
            // waits for the host's OKAY.
            for (const auto& [id, st] : streams_) {
                if (st.localFd < 0 || !st.opened || st.closed || st.writeInFlight) continue;
                fds.push_back({st.localFd, POLLIN, 0});
                carried.push_back(id);
            }
        }
        if (::poll(fds.data(), fds.size(), 1000) < 0) continue;
        if (fds[1].revents & POLLIN) {
            char drain[64];
            (void)!::read(wakeFds_[0], drain, sizeof(drain));
        }
        if (fds[0].revents & POLLIN) {
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                // A host that connects again replaces the one before, as a
                // device re-plugged into another server would.
                std::lock_guard<std::mutex> lock(mutex_);
                if (hostFd_ >= 0) dropHost();
                hostFd_ = fd;
                // Half a packet from the former host would otherwise be read as the start of the
                // new one's. The poll results are about the old socket, so the pass starts over.
                pending.clear();
                continue;
            }
        }
        if (hostFd >= 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) handle(hostFd, pending);
        if (fds[3].revents & POLLIN) acceptForwarded(fds[3].fd);
        for (std::size_t i = 0; i < carried.size(); ++i) {
            if (fds[4 + i].revents & (POLLIN | POLLHUP | POLLERR)) carryLocal(carried[i]);
        }
    }
}

// Returns the port the system picked, or 0 on failure. deviceSide is looked up only when a
// connection comes, so the reverse may be set up later. A second call replaces the first port.
int AdbDeviceStandIn::forwardLocalPort(const std::string& deviceSide) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return 0;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (forwardFd_ >= 0) ::close(forwardFd_);
        forwardFd_ = fd;
        forwardSide_ = deviceSide;
    }
    // A poll under way still has the old list of sockets; the byte makes serve build a new one
    // with this port in it.
    const char byte = 0;
    (void)!::write(wakeFds_[1], &byte, 1);
    return ntohs(address.sin_port);
}

int AdbDeviceStandIn::forwardedConnections() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return forwarded_;
}

// Opens a stream to the host for one local connection. serve doesn't read the connection before
// the host's OKAY, so what the app sends early waits in the socket.
void AdbDeviceStandIn::acceptForwarded(int listenFd) {
    const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = reverses_.find(forwardSide_);
    // With no reverse (or no host) the device's localhost has nobody on
    // that port: the connection is refused the way a closed port is.
    if (it == reverses_.end() || hostFd_ < 0) {
        ::close(fd);
        return;
    }
    const std::uint32_t id = nextId_++;
    Stream& st = streams_[id];
    st.localFd = fd;
    st.taking = true;
    ++forwarded_;
    sendLocked(adbwire::kOpen, id, 0, it->second + std::string(1, '\0'));
}

void AdbDeviceStandIn::carryLocal(std::uint32_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = streams_.find(id);
    if (it == streams_.end() || it->second.localFd < 0) return;
    Stream& st = it->second;
    std::vector<char> buffer(maxPayload_);
    const ssize_t n = ::recv(st.localFd, buffer.data(), buffer.size(), 0);
    if (n <= 0) {
        sendLocked(adbwire::kClose, id, st.remote, "");
        st.closed = true;
        closeLocal(st);
        changed_.notify_all();
        return;
    }
    // One write is out at a time: serve leaves this connection alone until handle clears the flag
    // on the host's OKAY.
    st.writeInFlight = true;
    sendLocked(adbwire::kWrite, id, st.remote, std::string(buffer.data(), static_cast<std::size_t>(n)));
}

// The descriptor is set to -1, so a second call does nothing. The :: on close matters in this
// class, whose own close takes a stream id and would hide the system call.
void AdbDeviceStandIn::closeLocal(Stream& st) {
    if (st.localFd < 0) return;
    ::close(st.localFd);
    st.localFd = -1;
}

// One read may hold several packets or part of one, so bytes gather in pending and the loop takes
// out the whole packets. In an OKAY or a WRITE, arg1 is the device's stream id.
void AdbDeviceStandIn::handle(int fd, std::vector<std::uint8_t>& pending) {
    std::uint8_t buffer[65536];
    const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
    std::lock_guard<std::mutex> lock(mutex_);
    if (n <= 0) {
        if (fd == hostFd_) dropHost();
        return;
    }
    const std::int64_t arrival = nowUs();
    pending.insert(pending.end(), buffer, buffer + n);
    adbwire::Packet packet;
    bool broken = false;
    while (adbwire::decode(pending, 1024 * 1024, packet, broken)) {
        if (packet.command == adbwire::kConnect) {
            // The smaller of the two limits counts: an offer of 1 MiB gives 256 KiB, an offer of
            // 4096 gives 4096.
            maxPayload_ = packet.arg1 < kDeviceMaxPayload ? packet.arg1 : kDeviceMaxPayload;
            sendLocked(adbwire::kConnect, adbwire::kVersion, kDeviceMaxPayload, std::string(kBanner));
            online_ = true;
        } else if (packet.command == adbwire::kOpen) {
            std::string service(packet.payload.begin(), packet.payload.end());
            while (!service.empty() && service.back() == '\0') service.pop_back();
            answerService(packet.arg0, service);
        } else if (packet.command == adbwire::kOkay) {
            auto it = streams_.find(packet.arg1);
            if (it == streams_.end()) continue;
            Stream& s = it->second;
            // The first OKAY to a stream the device opened brings the host's id for it. Streams
            // made by answerService start out answered, so the first OKAY there acknowledges the
            // reply and brings the close.
            if (!s.answered) {
                s.answered = s.opened = true;
                s.remote = packet.arg0;
            } else if (s.closeAfterAck && !s.closed) {
                sendLocked(adbwire::kClose, packet.arg1, s.remote, "");
                s.closed = true;
            } else {
                s.writeInFlight = false;
            }
        } else if (packet.command == adbwire::kWrite) {
            auto it = streams_.find(packet.arg1);
            if (it == streams_.end() || it->second.closed) continue;
            Stream& s = it->second;
            s.total += packet.payload.size();
            if (s.localFd >= 0) {
                // Handed on to the local connection before it is taken, so
                // the host's next write waits for the app as adbd's does.
                std::size_t sent = 0;
                while (sent < packet.payload.size()) {
                    const ssize_t n =
                        ::send(s.localFd, packet.payload.data() + sent, packet.payload.size() - sent, MSG_NOSIGNAL);
                    if (n <= 0) break;
                    sent += static_cast<std::size_t>(n);
                }
            } else {
                s.chunks.push_back(Chunk{arrival, std::move(packet.payload)});
            }
            packet.payload.clear();
            // Without this OKAY the host has to hold its next write, which is how stopTaking makes
            // a stream stall.
            if (s.taking) sendLocked(adbwire::kOkay, packet.arg1, s.remote, "");
        } else if (packet.command == adbwire::kClose) {
            auto it = streams_.find(packet.arg1);
            if (it == streams_.end()) continue;
            // A close can be the answer to an open: answered ends the wait in waitOpened, while
            // opened stays false for a refused stream.
            it->second.answered = true;
            it->second.closed = true;
            closeLocal(it->second);
        }
    }
    if (broken) dropHost();
    changed_.notify_all();
}

// The reply goes out as OKAY then WRITE, and closeAfterAck leaves the CLOSE to handle, once the
// host has acknowledged the reply.
void AdbDeviceStandIn::answerService(std::uint32_t hostId, const std::string& service) {
    const std::string prefix = "reverse:";
    if (service.compare(0, prefix.size(), prefix) != 0) {
        // A service this device does not have: refused, as adbd refuses.
        sendLocked(adbwire::kClose, 0, hostId, "");
        return;
    }
    const std::string request = service.substr(prefix.size());
    std::string reply = "OKAY";
    // The 23 characters of "unknown reverse request", for example, give FAIL0017 and then the
    // text.
    auto fail = [&reply](const std::string& why) { reply = "FAIL" + hex4(why.size()) + why; };
    if (request.rfind("forward:", 0) == 0) {
        std::string pair = request.substr(8);
        const bool noRebind = pair.rfind("norebind:", 0) == 0;
        if (noRebind) pair = pair.substr(9);
        // The request forward:norebind:tcp:7000;tcp:8000 ends up as key tcp:7000, the device's
        // side, with value tcp:8000.
        const std::size_t split = pair.find(';');
        if (split == std::string::npos) {
            fail("malformed forward request '" + pair + "'");
        } else if (reversesToRefuse_ > 0) {
            --reversesToRefuse_;
            fail("cannot bind listener: Address already in use");
        } else if (noRebind && reverses_.count(pair.substr(0, split)) != 0) {
            fail("cannot rebind existing socket");
        } else {
            reverses_[pair.substr(0, split)] = pair.substr(split + 1);
        }
    } else if (request == "killforward-all") {
        reverses_.clear();
    } else if (request.rfind("killforward:", 0) == 0) {
        if (reverses_.erase(request.substr(12)) == 0) fail("listener '" + request.substr(12) + "' not found");
    } else if (request == "list-forward") {
        std::string lines;
        for (const auto& [local, remote] : reverses_) lines += "host " + local + " " + remote + "\n";
        // The list is the answer itself, with no status before it: adb
        // reads its length at once.
        reply = hex4(lines.size()) + lines;
    } else {
        fail("unknown reverse request");
    }
    const std::uint32_t id = nextId_++;
    Stream& s = streams_[id];
    s.answered = s.opened = true;
    s.remote = hostId;
    s.closeAfterAck = true;
    sendLocked(adbwire::kOkay, id, hostId, "");
    sendLocked(adbwire::kWrite, id, hostId, reply);
}

// The caller holds mutex_. Streams are marked and kept rather than erased, so that waiting threads
// get an answer and chunks already received can still be taken.
void AdbDeviceStandIn::dropHost() {
    if (hostFd_ >= 0) ::close(hostFd_);
    hostFd_ = -1;
    online_ = false;
    reverses_.clear();
    for (auto& [id, s] : streams_) {
        s.answered = true;
        s.closed = true;
        closeLocal(s);
    }
    changed_.notify_all();
}

// The caller holds mutex_, which also keeps packets from two threads from mixing on the socket.
// With no host nothing is sent. MSG_NOSIGNAL turns a lost connection into an error instead of a
// SIGPIPE.
void AdbDeviceStandIn::sendLocked(std::uint32_t command, std::uint32_t arg0, std::uint32_t arg1,
                                  const std::string& payload) {
    if (hostFd_ < 0) return;
    adbwire::Packet packet{command, arg0, arg1, std::vector<std::uint8_t>(payload.begin(), payload.end())};
    const std::vector<std::uint8_t> bytes = adbwire::encode(packet);
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(hostFd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

// ready runs with mutex_ held, so it reads the members directly and must not call a method that
// locks. On a timeout its last value is the result.
template <class Ready>
bool AdbDeviceStandIn::waitUntil(int seconds, Ready ready) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(seconds), ready);
}

void AdbDeviceStandIn::refuseReverses(int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    reversesToRefuse_ = count;
}

// True from the host's CNXN on, not from its TCP connection alone.
bool AdbDeviceStandIn::connected() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return online_;
}

std::map<std::string, std::string> AdbDeviceStandIn::reverses() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return reverses_;
}

bool AdbDeviceStandIn::waitForReverse(const std::string& deviceSide, int seconds) const {
    return waitUntil(seconds, [&] { return reverses_.count(deviceSide) != 0; });
}

bool AdbDeviceStandIn::waitForConnected(bool connected, int seconds) const {
    return waitUntil(seconds, [&] { return online_ == connected; });
}

// Returns without waiting for the host's answer, which waitOpened waits for; 0 means there is no
// such reverse or no host.
std::uint32_t AdbDeviceStandIn::openReversed(const std::string& deviceSide) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = reverses_.find(deviceSide);
    if (it == reverses_.end() || hostFd_ < 0) return 0;
    const std::uint32_t id = nextId_++;
    streams_[id] = Stream{};
    sendLocked(adbwire::kOpen, id, 0, it->second + std::string(1, '\0'));
    return id;
}

// answered alone doesn't tell success, as a refusal sets it too, so opened is read afterwards
// under a fresh lock.
bool AdbDeviceStandIn::waitOpened(std::uint32_t stream, int seconds) const {
    waitUntil(seconds, [&] {
        auto it = streams_.find(stream);
        return it == streams_.end() || it->second.answered;
    });
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = streams_.find(stream);
    return it != streams_.end() && it->second.opened;
}

// Moves the chunks to the end of out and leaves total as it is: after 100 bytes are taken,
// waitForBytes has to be given 150 to wait for 50 more.
void AdbDeviceStandIn::take(std::uint32_t stream, std::vector<Chunk>& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = streams_.find(stream);
    if (it == streams_.end()) return;
    for (Chunk& c : it->second.chunks) out.push_back(std::move(c));
    it->second.chunks.clear();
}

bool AdbDeviceStandIn::waitForBytes(std::uint32_t stream, std::size_t atLeast, int seconds) const {
    return waitUntil(seconds, [&] {
        auto it = streams_.find(stream);
        return it != streams_.end() && it->second.total >= atLeast;
    });
}

// closed is one flag for both ends, so a stream ended by close, carryLocal or dropHost also ends
// this wait, as does an unknown id.
bool AdbDeviceStandIn::waitClosedByHost(std::uint32_t stream, int seconds) const {
    return waitUntil(seconds, [&] {
        auto it = streams_.find(stream);
        return it == streams_.end() || it->second.closed;
    });
}

// Later writes are still stored and counted; only their OKAY is withheld.
void AdbDeviceStandIn::stopTaking(std::uint32_t stream) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = streams_.find(stream);
    if (it != streams_.end()) it->second.taking = false;
}

// A stream the host hasn't answered has no host id to name in a CLOSE, so it is only marked. The
// entry stays, and handle drops later writes for it.
void AdbDeviceStandIn::close(std::uint32_t stream) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = streams_.find(stream);
    if (it == streams_.end() || it->second.closed) return;
    if (it->second.opened) sendLocked(adbwire::kClose, stream, it->second.remote, "");
    it->second.closed = true;
    changed_.notify_all();
}
