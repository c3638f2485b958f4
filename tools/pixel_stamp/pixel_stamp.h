// A time stamp drawn into the picture itself: the demo scene paints the
// CLOCK_MONOTONIC time of each of its frames as a row of black and white
// blocks, and the receiver reads it back from the decoded picture. This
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

// Reads a stamp from a luma plane (studio or full range: the threshold sits
// between both ranges' black and white). False when there is none.
inline bool decode(const std::uint8_t* luma, int stride, int width, int height, std::uint64_t& microseconds) {
    if (width < kWidth || height < kHeight) return false;
    std::uint64_t bits = 0;
    for (int i = 0; i < kBits; ++i) {
        int x = i * kBlock + kBlock / 2;
        int y = kBlock / 2;
        bits = (bits << 1) | (luma[y * stride + x] > 128 ? 1u : 0u);
    }
    std::uint64_t value = bits >> kCheckBits;
    if ((bits & 0xFFFFu) != checkOf(value)) return false;
    microseconds = value;
    return true;
}

// Microseconds from a stamp to a later clock reading, both modulo 2^48.
inline std::int64_t elapsedSince(std::uint64_t stamp, std::uint64_t nowMicroseconds) {
    return static_cast<std::int64_t>(((nowMicroseconds & kValueMask) - stamp) & kValueMask);
}

}  // namespace pixelstamp
