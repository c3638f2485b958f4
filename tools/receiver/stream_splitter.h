// Splits the sender's byte stream into pictures. Every picture ends with a
// capture-time NAL unit and a fixed 13-byte trailer; the trailer's bytes
// cannot occur inside a picture (emulation prevention forbids 00 00 00 01
// within NAL units), so the first match is always a picture's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace receiver {

inline constexpr unsigned char kTrailer[13] = {0x00, 0x00, 0x00, 0x01, 0x09, 0xF0, 0x00,
                                               0x00, 0x00, 0x01, 0x0C, 0xFF, 0x80};
// Start code, NAL header 0x0C, 16 nibble bytes, FF, 80.
inline constexpr std::size_t kTimeNalSize = 23;

struct Picture {
    std::vector<unsigned char> bytes;  // the picture with its time NAL unit, without the trailer
    std::uint64_t captureUs = 0;
    bool hasCaptureTime = false;
    std::int64_t firstByteUs = 0;  // arrival of the picture's first byte
};

// Reads the capture time from the 23 bytes that precede the trailer.
bool readCaptureTime(const unsigned char* timeNal, std::uint64_t& microseconds);

class TrailerSplitter {
public:
    // Appends received bytes; `nowUs` stamps the arrival of a new picture.
    void feed(const unsigned char* data, std::size_t size, std::int64_t nowUs);
    // Takes the next complete picture, if there is one.
    bool next(Picture& out);
    std::size_t pending() const { return buffer_.size() - start_; }

private:
    std::vector<unsigned char> buffer_;
    std::size_t start_ = 0;     // first byte of the picture being collected
    std::size_t searched_ = 0;  // bytes from start_ already searched for the trailer
    std::int64_t firstByteUs_ = 0;
    std::int64_t lastFeedUs_ = 0;
};

// For a plain Annex-B stream without trailers, whose sender writes each
// picture in one go: what has arrived when the stream pauses is a picture.
// (Splitting at start codes instead would hand the decoder a picture's
// slices as separate pictures.)
class PauseSplitter {
public:
    void feed(const unsigned char* data, std::size_t size, std::int64_t nowUs);
    bool empty() const { return buffer_.empty(); }
    // Everything buffered, with the arrival time of its first byte.
    bool takeAll(std::vector<unsigned char>& out, std::int64_t& firstByteUs);

private:
    std::vector<unsigned char> buffer_;
    std::int64_t firstByteUs_ = 0;
};

}  // namespace receiver
