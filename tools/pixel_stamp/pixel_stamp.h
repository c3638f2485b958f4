// A time stamp drawn into the picture itself: the demo scene paints the
// CLOCK_MONOTONIC time of each of its frames as a row of black and white
// blocks, and the receiver reads it back from the decoded picture. It is
// painted twice, first thing and last thing in a frame, in opposite corners. This
// measures draw-to-decoded latency for any pipeline, also for one whose
// stream carries no capture time of its own (the ffmpeg comparison).
#pragma once

#include <cstdint>

namespace pixelstamp {

constexpr int kBlock = 16;      // pixels per bit, in both directions
constexpr int kValueBits = 48;  // microseconds modulo 2^48 (about 8.9 years)
constexpr int kCheckBits = 16;
constexpr int kBits = kValueBits + kCheckBits;
constexpr int kWidth = kBits * kBlock;
constexpr int kHeight = kBlock;
constexpr std::uint64_t kValueMask = (std::uint64_t{1} << kValueBits) - 1;

// The check word keeps a half-drawn or badly compressed stamp from being
// taken for a time.
inline std::uint32_t checkOf(std::uint64_t value) {
    return static_cast<std::uint32_t>((value ^ (value >> 16) ^ (value >> 32) ^ 0xA5A5u) & 0xFFFFu);
}

// The 64 bits to draw, most significant first: value then check.
inline std::uint64_t encode(std::uint64_t microseconds) {
    std::uint64_t value = microseconds & kValueMask;
    return (value << kCheckBits) | checkOf(value);
}

// Reads a stamp whose top-left block is at (x0, y0) of a luma plane (studio
// or full range: the threshold sits between both ranges' black and white).
// False when there is none.
inline bool decodeAt(const std::uint8_t* luma, int stride, int width, int height, int x0, int y0,
                     std::uint64_t& microseconds) {
    if (x0 < 0 || y0 < 0 || width - x0 < kWidth || height - y0 < kHeight) return false;
    std::uint64_t bits = 0;
    for (int i = 0; i < kBits; ++i) {
        int x = x0 + i * kBlock + kBlock / 2;
        int y = y0 + kBlock / 2;
        bits = (bits << 1) | (luma[y * stride + x] > 128 ? 1u : 0u);
    }
    std::uint64_t value = bits >> kCheckBits;
    if ((bits & 0xFFFFu) != checkOf(value)) return false;
    microseconds = value;
    return true;
}

// The stamp in the top-left corner, painted last in each frame.
inline bool decode(const std::uint8_t* luma, int stride, int width, int height, std::uint64_t& microseconds) {
    return decodeAt(luma, stride, width, height, 0, 0, microseconds);
}

// The same time painted first in each frame, into the bottom-right corner:
// a picture whose two stamps differ was copied while a frame was being
// painted (a torn picture).
inline bool decodeFirst(const std::uint8_t* luma, int stride, int width, int height, std::uint64_t& microseconds) {
    return decodeAt(luma, stride, width, height, width - kWidth, height - kHeight, microseconds);
}

// Microseconds from a stamp to a later clock reading, both modulo 2^48.
inline std::int64_t elapsedSince(std::uint64_t stamp, std::uint64_t nowMicroseconds) {
    return static_cast<std::int64_t>(((nowMicroseconds & kValueMask) - stamp) & kValueMask);
}

}  // namespace pixelstamp
