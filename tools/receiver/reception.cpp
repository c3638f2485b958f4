#include "reception.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>

#include "../pixel_stamp/pixel_stamp.h"
#include "clock.h"

namespace receiver {

Reception::Reception(const Settings& settings, int sock, Decoder& decoder, const volatile sig_atomic_t& stop)
    : settings_(settings),
      sock_(sock),
      decoder_(decoder),
      stop_(stop),
      last_(av_frame_alloc()),
      startUs_(monotonicUs()),
      periodStartUs_(startUs_),
      paceStartUs_(startUs_) {}

Reception::~Reception() { av_frame_free(&last_); }

const char* Reception::run() {
    while (running_) {
        if (stop_) return "stopped";
        std::int64_t now = monotonicUs();
        if (settings_.seconds > 0 && now - startUs_ >= static_cast<std::int64_t>(settings_.seconds * 1e6))
            return "time limit reached";
        const ReadPlan plan = planRead(now);
        pollfd fds[2] = {{plan.watchSocket ? sock_ : -1, POLLIN, 0}, {window_ ? window_->fd() : -1, POLLIN, 0}};
        int ready = poll(fds, window_ ? 2 : 1, plan.timeoutMs);
        now = monotonicUs();
        const bool readable = ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
        if (plan.watchSocket && !readable) {
            // Nothing came while there was room: a link that stood idle
            // keeps no credit for a burst later.
            paceStartUs_ = now;
            pacedBytes_ = 0;
        }
        if (readable) {
            if (!readSocket(plan.want, now)) return endReason_;
        } else if (ready == 0 && plan.watchSocket && settings_.plain) {
            std::int64_t first = 0;
            if (pauseSplitter_.takeAll(chunk_, first)) decodeBytes(chunk_.data(), chunk_.size(), first, true);
        }
        if (window_ && !window_->poll()) return "window closed";
        reportPeriod();
    }
    return endReason_;
}

Reception::ReadPlan Reception::planRead(std::int64_t now) const {
    ReadPlan plan;
    plan.timeoutMs = static_cast<int>((periodStartUs_ + 1000000 - now) / 1000);
    if (plan.timeoutMs < 0) plan.timeoutMs = 0;
    // A plain stream gives no end mark: once the sender has paused for a
    // millisecond, what has come is taken as a whole picture.
    if (!pauseSplitter_.empty() && plan.timeoutMs > 1) plan.timeoutMs = 1;
    // Throttled, the socket is read only once a few bytes are due at
    // the rate (no more than are due), and meanwhile not watched; the
    // loop still notices the time limit, a stop and the window.
    plan.want = readBuffer_.size();
    if (settings_.throttleKBps > 0) {
        const double bytesPerUs = settings_.throttleKBps * 1000.0 / 1e6;
        const double due = bytesPerUs * static_cast<double>(now - paceStartUs_) - static_cast<double>(pacedBytes_);
        // About a hundredth of a second's worth at a time.
        const double step = std::clamp(bytesPerUs * 10000.0, 1.0, 4096.0);
        if (due >= step) {
            plan.want = std::min(plan.want, static_cast<std::size_t>(due));
        } else {
            plan.watchSocket = false;
            int untilDueMs = static_cast<int>((step - due) / bytesPerUs / 1000.0) + 1;
            plan.timeoutMs = std::min(plan.timeoutMs, untilDueMs);
        }
    }
    return plan;
}

bool Reception::readSocket(std::size_t want, std::int64_t now) {
    ssize_t got = recv(sock_, readBuffer_.data(), want, 0);
    if (got <= 0) {
        endReason_ = got == 0 ? "sender closed the connection" : "connection failed";
        return false;
    }
    total_.bytes += static_cast<unsigned long long>(got);
    period_.bytes += static_cast<unsigned long long>(got);
    pacedBytes_ += static_cast<unsigned long long>(got);
    if (settings_.plain) {
        pauseSplitter_.feed(readBuffer_.data(), static_cast<std::size_t>(got), now);
    } else {
        splitter_.feed(readBuffer_.data(), static_cast<std::size_t>(got), now);
        takeTrailedPictures();
    }
    return true;
}

void Reception::takeTrailedPictures() {
    Picture picture;
    while (running_ && splitter_.next(picture)) {
        if (!picture.hasCaptureTime) {
            ++total_.framingErrors;
            ++period_.framingErrors;
        }
        decodeBytes(picture.bytes.data(), picture.bytes.size(), static_cast<std::int64_t>(picture.captureUs),
                    picture.hasCaptureTime);
    }
}

void Reception::decodeBytes(const unsigned char* data, std::size_t size, std::int64_t referenceUs, bool haveReference) {
    int errors = decoder_.decode(data, size, [&](const AVFrame* f) { onFrame(f, referenceUs, haveReference, size); });
    total_.decodeErrors += errors;
    period_.decodeErrors += errors;
}

void Reception::onFrame(const AVFrame* frame, std::int64_t referenceUs, bool haveReference, std::size_t bytes) {
    std::int64_t now = monotonicUs();
    ++total_.pictures;
    ++period_.pictures;
    double ms = haveReference ? static_cast<double>(now - referenceUs) / 1000.0 : 0;
    bool counted = now - startUs_ >= static_cast<std::int64_t>(settings_.warmupSeconds * 1e6);
    if (counted) ++total_.measuredPictures;
    if (haveReference && counted) {
        total_.latency.add(ms);
        period_.latency.add(ms);
    }
    double stampMs = settings_.stamp ? readStamps(frame, now, counted) : -1;
    if (settings_.verbose)
        std::printf("picture %ld bytes %zu decoded_us %lld latency_ms %.2f stamp_ms %.2f\n", total_.pictures, bytes,
                    static_cast<long long>(now), ms, stampMs);
    av_frame_unref(last_);
    av_frame_ref(last_, frame);
    haveLast_ = true;
    if (settings_.window && !windowFailed_) showInWindow(frame);
    if (settings_.pictures > 0 && total_.pictures >= settings_.pictures) {
        running_ = false;
        endReason_ = "picture limit reached";
    }
}

double Reception::readStamps(const AVFrame* frame, std::int64_t now, bool counted) {
    std::uint64_t stampUs = 0;
    if (!pixelstamp::decode(frame->data[0], frame->linesize[0], frame->width, frame->height, stampUs)) {
        ++total_.stampsMissing;
        return -1;
    }
    double stampMs = static_cast<double>(pixelstamp::elapsedSince(stampUs, static_cast<std::uint64_t>(now))) / 1000.0;
    if (counted) {
        total_.stampLatency.add(stampMs);
        period_.stampLatency.add(stampMs);
    }
    std::uint64_t firstUs = 0;
    if (counted && pixelstamp::decodeFirst(frame->data[0], frame->linesize[0], frame->width, frame->height, firstUs)) {
        ++total_.stampPairs;
        if (firstUs != stampUs) ++total_.torn;
    }
    return stampMs;
}

void Reception::showInWindow(const AVFrame* frame) {
    if (!window_) {
        int w = frame->width, h = frame->height;
        if (w > 1280) {
            h = h * 1280 / w;
            w = 1280;
        }
        window_ = std::make_unique<XWindow>();
        if (!window_->open(w, h)) {
            std::printf("no display for the window; going on without it\n");
            windowFailed_ = true;
            window_.reset();
        }
    }
    if (window_ && windowConverter_.convert(frame, window_->width(), window_->height(), AV_PIX_FMT_BGR0, windowPixels_))
        window_->show(windowPixels_);
}

void Reception::reportPeriod() {
    std::int64_t now = monotonicUs();
    if (now - periodStartUs_ < 1000000) return;
    if (!settings_.quiet) printPeriod("at", static_cast<double>(now - startUs_) / 1e6, period_, settings_.stamp);
    period_.clear();
    periodStartUs_ = now;
}

}  // namespace receiver
