// One encoded picture as the unit of the byte stream to the tablet, and the
// two inspections of the encoder's output that decide its shape.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// An access unit delimiter and an empty filler-data NAL unit, after every
// picture.
constexpr unsigned char kTrailer[13] = {0x00, 0x00, 0x00, 0x01, 0x09, 0xF0, 0x00, 0x00, 0x00, 0x01, 0x0C, 0xFF, 0x80};
// The capture-time NAL unit and kTrailer.
constexpr std::size_t kTailSize = 23 + sizeof(kTrailer);

// Writes the encoder's picture in Annex-B form to `out`, which has room
// for `size` bytes (the result is never longer), and returns its length.
// Input that begins with a start code is taken as it is; anything else is
// read as NAL units each after a 4-byte big-endian length, up to the first
// length that is 0 or runs past the end.
std::size_t normalisePicture(const unsigned char* data, std::size_t size, unsigned char* out);

struct NalTypes {
    bool idr = false;
    bool sps = false;
};
// The NAL unit types that matter for the parameter sets: whether the
// Annex-B `picture` has an IDR slice and whether it has an SPS.
NalTypes scanNalTypes(const unsigned char* picture, std::size_t length);

// The unit of one picture in a buffer kept from picture to picture, so that
// the bytes are copied once and the buffer allocated only when a picture is
// larger than any before.
class PictureUnit {
public:
    // Room in front of every unit for a message header of the link that
    // carries it (a WebSocket frame's is at most 10 bytes), so that header
    // and unit leave as one piece.
    static constexpr std::size_t kHeadroom = 10;

    void assemble(const unsigned char* data, std::size_t size, const std::vector<unsigned char>& sequenceHeader,
                  std::uint64_t captureUs);
    // Puts `size` bytes (at most kHeadroom) in front of the assembled unit;
    // data() and size() then include them.
    void prefix(const unsigned char* bytes, std::size_t size);
    const unsigned char* data() const { return buffer_.data() + begin_; }
    std::size_t size() const { return end_ - begin_; }

private:
    std::vector<unsigned char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};
