// vym-receiver: reads the sender's picture stream (or a plain Annex-B H.264
// stream), decodes it and reports pictures, bytes, decode errors and the
// latency from capture to decoded picture. Both ends read CLOCK_MONOTONIC on
// one machine, so the capture time in the stream compares with our clock.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "clock.h"
#include "connection.h"
#include "decoder.h"
#include "reception.h"
#include "rgb_picture.h"
#include "settings.h"
#include "totals.h"

namespace {

// Set by SIGINT or SIGTERM: the receiver stops and still writes its summary.
volatile sig_atomic_t stopRequested = 0;
void requestStop(int) { stopRequested = 1; }

void stopOnSignals() {
    struct sigaction stop {};
    stop.sa_handler = requestStop;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);
}

// --png: the last picture as a PNG file; false when it cannot be written.
bool saveLastPicture(const char* path, const AVFrame* last) {
    if (last == nullptr) {
        std::printf("no picture to save\n");
        return true;
    }
    receiver::RgbConverter converter;
    std::vector<std::uint8_t> rgb;
    if (converter.convert(last, last->width, last->height, AV_PIX_FMT_RGB24, rgb) &&
        receiver::writePng(path, rgb.data(), last->width, last->height)) {
        std::printf("last picture saved to %s\n", path);
        return true;
    }
    std::printf("could not save %s\n", path);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    receiver::Settings settings;
    if (!receiver::parseArgs(argc, argv, settings)) {
        receiver::printUsage();
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    stopOnSignals();
    av_log_set_level(AV_LOG_ERROR);

    int sock = receiver::openConnection(settings);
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

    receiver::Reception reception(settings, sock, decoder, stopRequested);
    const char* endReason = reception.run();
    close(sock);

    double seconds = static_cast<double>(receiver::monotonicUs() - reception.startUs()) / 1e6;
    receiver::printSummary(endReason, seconds, reception.total(), settings, reception.last());
    if (!settings.png.empty() && !saveLastPicture(settings.png.c_str(), reception.last())) return 1;
    return 0;
}
