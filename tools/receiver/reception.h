// One connection's stream, read until it ends: split into pictures, decoded,
// counted and shown, with each second's figures printed as it passes.
#pragma once

#include <signal.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "decoder.h"
#include "rgb_picture.h"
#include "settings.h"
#include "stream_splitter.h"
#include "totals.h"
#include "x_window.h"

namespace receiver {

class Reception {
public:
    // `stop` is the flag the signal handler sets.
    Reception(const Settings& settings, int sock, Decoder& decoder, const volatile sig_atomic_t& stop);
    ~Reception();
    Reception(const Reception&) = delete;
    Reception& operator=(const Reception&) = delete;

    // Reads until the stream ends, a limit is reached, the window closes
    // or a stop is asked for; returns why, in a few words.
    const char* run();

    const Totals& total() const { return total_; }
    std::int64_t startUs() const { return startUs_; }
    // The last decoded picture, or null when none came.
    const AVFrame* last() const { return haveLast_ ? last_ : nullptr; }

private:
    // How much the next read may take, and whether the socket is watched at
    // all this turn.
    struct ReadPlan {
        std::size_t want = 0;
        bool watchSocket = true;
        int timeoutMs = 0;
    };

    ReadPlan planRead(std::int64_t now) const;
    // Takes what the socket has; false when the stream ended.
    bool readSocket(std::size_t want, std::int64_t now);
    void takeTrailedPictures();
    void decodeBytes(const unsigned char* data, std::size_t size, std::int64_t referenceUs, bool haveReference);
    void onFrame(const AVFrame* frame, std::int64_t referenceUs, bool haveReference, std::size_t bytes);
    // The time stamps drawn into the picture (--stamp): their latency in
    // milliseconds, or -1 when they cannot be read.
    double readStamps(const AVFrame* frame, std::int64_t now, bool counted);
    void showInWindow(const AVFrame* frame);
    void reportPeriod();

    const Settings& settings_;
    const int sock_;
    Decoder& decoder_;
    const volatile sig_atomic_t& stop_;

    std::unique_ptr<XWindow> window_;
    bool windowFailed_ = false;
    RgbConverter windowConverter_;
    std::vector<std::uint8_t> windowPixels_;
    AVFrame* last_ = nullptr;
    bool haveLast_ = false;

    Totals total_, period_;
    const std::int64_t startUs_;
    std::int64_t periodStartUs_;
    // The throttle's account: the bytes read since the link last stood idle.
    std::int64_t paceStartUs_;
    unsigned long long pacedBytes_ = 0;
    TrailerSplitter splitter_;
    PauseSplitter pauseSplitter_;
    std::vector<unsigned char> chunk_;
    std::vector<unsigned char> readBuffer_ = std::vector<unsigned char>(1 << 20);
    bool running_ = true;
    const char* endReason_ = "stream ended";
};

}  // namespace receiver
