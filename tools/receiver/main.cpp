// vym-receiver: reads the sender's picture stream (or a plain Annex-B H.264
// stream), decodes it and reports pictures, bytes, decode errors and the
// latency from capture to decoded picture. Both ends read CLOCK_MONOTONIC on
// one machine, so the capture time in the stream compares with our clock.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../pixel_stamp/pixel_stamp.h"
#include "decoder.h"
#include "latency_stats.h"
#include "rgb_picture.h"
#include "stream_splitter.h"
#include "x_window.h"

namespace {

// Set by SIGINT or SIGTERM: the receiver stops and still writes its summary.
volatile sig_atomic_t stopRequested = 0;
void requestStop(int) { stopRequested = 1; }

std::int64_t monotonicUs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

struct Settings {
    std::string host = "127.0.0.1";
    int port = 7777;
    bool listen = false;
    bool plain = false;
    bool window = false;
    bool stamp = false;
    bool quiet = false;
    bool verbose = false;
    std::string png;
    double seconds = 0;  // 0: until the stream ends
    long pictures = 0;   // 0: no limit
    double waitSeconds = 10;
    double warmupSeconds = 0;  // latency samples of the first seconds are left out
    double throttleKBps = 0;   // read no faster than this (a slow tablet); 0: no limit
    int receiveBuffer = 0;     // SO_RCVBUF before connecting; 0: the system's
};

void usage() {
    std::fprintf(
        stderr,
        "usage: vym-receiver [--host A] [--port N] [--listen] [--plain] [--png FILE] [--window]\n"
        "                    [--seconds S] [--pictures N] [--stamp] [--wait S] [--warmup S] [--quiet] [--verbose]\n"
        "                    [--throttle KB/s] [--rcvbuf BYTES]\n"
        "  --plain    plain Annex-B stream without trailers; pictures are timed by arrival\n"
        "  --listen   accept one connection instead of connecting\n"
        "  --stamp    also read the demo scene's time stamps from each picture, and count\n"
        "             pictures whose first and last stamp differ (torn)\n"
        "  --wait S   keep trying to connect for S seconds (default 10)\n"
        "  --warmup S leave the latency of the first S seconds out of the figures\n"
        "  --throttle KB/s  read no faster than this, like a slow link to a tablet\n");
}

bool parseArgs(int argc, char** argv, Settings& s) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char*& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        const char* v = nullptr;
        if (a == "--host" && value(v))
            s.host = v;
        else if (a == "--port" && value(v))
            s.port = std::atoi(v);
        else if (a == "--png" && value(v))
            s.png = v;
        else if (a == "--seconds" && value(v))
            s.seconds = std::atof(v);
        else if (a == "--pictures" && value(v))
            s.pictures = std::atol(v);
        else if (a == "--wait" && value(v))
            s.waitSeconds = std::atof(v);
        else if (a == "--warmup" && value(v))
            s.warmupSeconds = std::atof(v);
        else if (a == "--throttle" && value(v))
            s.throttleKBps = std::atof(v);
        else if (a == "--rcvbuf" && value(v))
            s.receiveBuffer = std::atoi(v);
        else if (a == "--listen")
            s.listen = true;
        else if (a == "--plain")
            s.plain = true;
        else if (a == "--window")
            s.window = true;
        else if (a == "--stamp")
            s.stamp = true;
        else if (a == "--quiet")
            s.quiet = true;
        else if (a == "--verbose")
            s.verbose = true;
        else
            return false;
    }
    return s.port > 0 && s.port < 65536;
}

int openConnection(const Settings& s) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(s.port));
    if (inet_pton(AF_INET, s.host.c_str(), &address.sin_addr) != 1) return -1;
    std::int64_t deadline = monotonicUs() + static_cast<std::int64_t>(s.waitSeconds * 1e6);
    if (s.listen) {
        int listener = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(listener, 1) != 0) {
            close(listener);
            return -1;
        }
        pollfd p{listener, POLLIN, 0};
        int remaining = static_cast<int>((deadline - monotonicUs()) / 1000);
        int fd = -1;
        if (poll(&p, 1, remaining > 0 ? remaining : 0) == 1) fd = accept(listener, nullptr, nullptr);
        close(listener);
        return fd;
    }
    // The sender may still be setting up; its listener appears after capture,
    // conversion and the encoder are ready.
    for (;;) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) return -1;
        // A small receive window makes a throttled reader slow down the
        // sender soon, instead of after megabytes of buffering.
        if (s.receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &s.receiveBuffer, sizeof(s.receiveBuffer));
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) return fd;
        close(fd);
        if (monotonicUs() >= deadline) return -1;
        usleep(50000);
    }
}

struct Totals {
    long pictures = 0;
    unsigned long long bytes = 0;
    long decodeErrors = 0;
    long framingErrors = 0;
    receiver::LatencyStats latency;
    receiver::LatencyStats stampLatency;
    long stampsMissing = 0;
    long stampPairs = 0;  // pictures with both stamps readable, after the warm-up
    long torn = 0;        // of those, pictures whose two stamps differ
    long measuredPictures = 0;  // pictures after the warm-up
    void clear() { *this = Totals(); }
};

void printPeriod(const char* what, double seconds, const Totals& t, bool stamp) {
    std::printf("%s %.1f s: %ld pictures, %.2f MB, %ld decode errors, latency median %.1f p95 %.1f max %.1f ms", what,
                seconds, t.pictures, static_cast<double>(t.bytes) / 1e6, t.decodeErrors + t.framingErrors,
                t.latency.median(), t.latency.percentile(95), t.latency.max());
    if (stamp)
        std::printf("; stamp latency median %.1f p95 %.1f max %.1f ms", t.stampLatency.median(),
                    t.stampLatency.percentile(95), t.stampLatency.max());
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    if (!parseArgs(argc, argv, settings)) {
        usage();
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    struct sigaction stop {};
    stop.sa_handler = requestStop;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);
    av_log_set_level(AV_LOG_ERROR);

    int sock = openConnection(settings);
    if (sock < 0) {
        std::fprintf(stderr, "vym-receiver: no connection to %s:%d\n", settings.host.c_str(), settings.port);
        return 1;
    }
    std::printf("connected to %s:%d\n", settings.host.c_str(), settings.port);

    receiver::Decoder decoder;
    if (!decoder.open()) {
        std::fprintf(stderr, "vym-receiver: no H.264 decoder\n");
        close(sock);
        return 1;
    }

    std::unique_ptr<receiver::XWindow> window;
    bool windowFailed = false;
    receiver::RgbConverter windowConverter;
    std::vector<std::uint8_t> windowPixels;
    AVFrame* last = av_frame_alloc();
    bool haveLast = false;

    Totals total, period;
    const std::int64_t startUs = monotonicUs();
    std::int64_t periodStartUs = startUs;
    // The throttle's account: the bytes read since the link last stood idle.
    std::int64_t paceStartUs = startUs;
    unsigned long long pacedBytes = 0;
    receiver::TrailerSplitter splitter;
    receiver::PauseSplitter pauseSplitter;
    std::vector<unsigned char> chunk;
    std::vector<unsigned char> readBuffer(1 << 20);
    bool running = true;
    const char* endReason = "stream ended";

    auto onFrame = [&](const AVFrame* frame, std::int64_t referenceUs, bool haveReference, std::size_t bytes) {
        std::int64_t now = monotonicUs();
        ++total.pictures;
        ++period.pictures;
        double ms = haveReference ? static_cast<double>(now - referenceUs) / 1000.0 : 0;
        bool counted = now - startUs >= static_cast<std::int64_t>(settings.warmupSeconds * 1e6);
        if (counted) ++total.measuredPictures;
        if (haveReference && counted) {
            total.latency.add(ms);
            period.latency.add(ms);
        }
        double stampMs = -1;
        if (settings.stamp) {
            std::uint64_t stampUs = 0;
            if (pixelstamp::decode(frame->data[0], frame->linesize[0], frame->width, frame->height, stampUs)) {
                stampMs =
                    static_cast<double>(pixelstamp::elapsedSince(stampUs, static_cast<std::uint64_t>(now))) / 1000.0;
                if (counted) {
                    total.stampLatency.add(stampMs);
                    period.stampLatency.add(stampMs);
                }
                std::uint64_t firstUs = 0;
                if (counted &&
                    pixelstamp::decodeFirst(frame->data[0], frame->linesize[0], frame->width, frame->height, firstUs)) {
                    ++total.stampPairs;
                    if (firstUs != stampUs) ++total.torn;
                }
            } else {
                ++total.stampsMissing;
            }
        }
        if (settings.verbose)
            std::printf("picture %ld bytes %zu decoded_us %lld latency_ms %.2f stamp_ms %.2f\n", total.pictures, bytes,
                        static_cast<long long>(now), ms, stampMs);
        av_frame_unref(last);
        av_frame_ref(last, frame);
        haveLast = true;
        if (settings.window && !windowFailed) {
            if (!window) {
                int w = frame->width, h = frame->height;
                if (w > 1280) {
                    h = h * 1280 / w;
                    w = 1280;
                }
                window = std::make_unique<receiver::XWindow>();
                if (!window->open(w, h)) {
                    std::printf("no display for the window; going on without it\n");
                    windowFailed = true;
                    window.reset();
                }
            }
            if (window &&
                windowConverter.convert(frame, window->width(), window->height(), AV_PIX_FMT_BGR0, windowPixels))
                window->show(windowPixels);
        }
        if (settings.pictures > 0 && total.pictures >= settings.pictures) {
            running = false;
            endReason = "picture limit reached";
        }
    };

    auto decodeBytes = [&](const unsigned char* data, std::size_t size, std::int64_t referenceUs, bool haveReference) {
        int errors =
            decoder.decode(data, size, [&](const AVFrame* f) { onFrame(f, referenceUs, haveReference, size); });
        total.decodeErrors += errors;
        period.decodeErrors += errors;
    };

    while (running) {
        if (stopRequested) {
            endReason = "stopped";
            break;
        }
        std::int64_t now = monotonicUs();
        if (settings.seconds > 0 && now - startUs >= static_cast<std::int64_t>(settings.seconds * 1e6)) {
            endReason = "time limit reached";
            break;
        }
        int timeoutMs = static_cast<int>((periodStartUs + 1000000 - now) / 1000);
        if (timeoutMs < 0) timeoutMs = 0;
        // A plain stream gives no end mark: once the sender has paused for a
        // millisecond, what has come is taken as a whole picture.
        if (!pauseSplitter.empty() && timeoutMs > 1) timeoutMs = 1;
        // Throttled, the socket is read only once a few bytes are due at
        // the rate (no more than are due), and meanwhile not watched; the
        // loop still notices the time limit, a stop and the window.
        std::size_t want = readBuffer.size();
        bool watchSocket = true;
        if (settings.throttleKBps > 0) {
            const double bytesPerUs = settings.throttleKBps * 1000.0 / 1e6;
            const double due = bytesPerUs * static_cast<double>(now - paceStartUs) - static_cast<double>(pacedBytes);
            // About a hundredth of a second's worth at a time.
            const double step = std::clamp(bytesPerUs * 10000.0, 1.0, 4096.0);
            if (due >= step) {
                want = std::min(want, static_cast<std::size_t>(due));
            } else {
                watchSocket = false;
                int untilDueMs = static_cast<int>((step - due) / bytesPerUs / 1000.0) + 1;
                timeoutMs = std::min(timeoutMs, untilDueMs);
            }
        }
        pollfd fds[2] = {{watchSocket ? sock : -1, POLLIN, 0}, {window ? window->fd() : -1, POLLIN, 0}};
        int ready = poll(fds, window ? 2 : 1, timeoutMs);
        now = monotonicUs();
        const bool readable = ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
        if (watchSocket && !readable) {
            // Nothing came while there was room: a link that stood idle
            // keeps no credit for a burst later.
            paceStartUs = now;
            pacedBytes = 0;
        }
        if (readable) {
            ssize_t got = recv(sock, readBuffer.data(), want, 0);
            if (got <= 0) {
                endReason = got == 0 ? "sender closed the connection" : "connection failed";
                break;
            }
            total.bytes += static_cast<unsigned long long>(got);
            period.bytes += static_cast<unsigned long long>(got);
            pacedBytes += static_cast<unsigned long long>(got);
            if (settings.plain) {
                pauseSplitter.feed(readBuffer.data(), static_cast<std::size_t>(got), now);
            } else {
                splitter.feed(readBuffer.data(), static_cast<std::size_t>(got), now);
                receiver::Picture picture;
                while (running && splitter.next(picture)) {
                    if (!picture.hasCaptureTime) {
                        ++total.framingErrors;
                        ++period.framingErrors;
                    }
                    decodeBytes(picture.bytes.data(), picture.bytes.size(),
                                static_cast<std::int64_t>(picture.captureUs), picture.hasCaptureTime);
                }
            }
        } else if (ready == 0 && watchSocket && settings.plain) {
            std::int64_t first = 0;
            if (pauseSplitter.takeAll(chunk, first)) decodeBytes(chunk.data(), chunk.size(), first, true);
        }
        if (window && !window->poll()) {
            endReason = "window closed";
            break;
        }
        now = monotonicUs();
        if (now - periodStartUs >= 1000000) {
            if (!settings.quiet) printPeriod("at", static_cast<double>(now - startUs) / 1e6, period, settings.stamp);
            period.clear();
            periodStartUs = now;
        }
    }
    close(sock);

    double seconds = static_cast<double>(monotonicUs() - startUs) / 1e6;
    std::printf("%s\n", endReason);
    printPeriod("summary over", seconds, total, settings.stamp);
    std::printf(
        "summary pictures=%ld bytes=%llu decode_errors=%ld framing_errors=%ld seconds=%.2f "
        "latency_median_ms=%.2f latency_p95_ms=%.2f latency_max_ms=%.2f",
        total.pictures, total.bytes, total.decodeErrors, total.framingErrors, seconds, total.latency.median(),
        total.latency.percentile(95), total.latency.max());
    if (settings.stamp)
        std::printf(" stamp_median_ms=%.2f stamp_p95_ms=%.2f stamp_max_ms=%.2f stamps_missing=%ld stamp_pairs=%ld"
                    " torn=%ld",
                    total.stampLatency.median(), total.stampLatency.percentile(95), total.stampLatency.max(),
                    total.stampsMissing, total.stampPairs, total.torn);
    double measuredSeconds = seconds - settings.warmupSeconds;
    if (measuredSeconds > 0)
        std::printf(" measured_pictures_per_s=%.1f", static_cast<double>(total.measuredPictures) / measuredSeconds);
    if (haveLast) std::printf(" width=%d height=%d", last->width, last->height);
    std::printf("\n");

    int result = 0;
    if (!settings.png.empty()) {
        if (!haveLast) {
            std::printf("no picture to save\n");
        } else {
            receiver::RgbConverter converter;
            std::vector<std::uint8_t> rgb;
            if (converter.convert(last, last->width, last->height, AV_PIX_FMT_RGB24, rgb) &&
                receiver::writePng(settings.png.c_str(), rgb.data(), last->width, last->height)) {
                std::printf("last picture saved to %s\n", settings.png.c_str());
            } else {
                std::printf("could not save %s\n", settings.png.c_str());
                result = 1;
            }
        }
    }
    av_frame_free(&last);
    return result;
}
