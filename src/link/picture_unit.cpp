#include "link/picture_unit.h"

#include <cstring>

namespace {

constexpr unsigned char kStartCode[4] = {0x00, 0x00, 0x00, 0x01};
constexpr unsigned char kNalIdr = 5;
constexpr unsigned char kNalSps = 7;
constexpr unsigned char kNalFiller = 0x0C;

bool beginsWithStartCode(const unsigned char* data, std::size_t size) {
    return (size >= 3 && data[0] == 0 && data[1] == 0 && data[2] == 1) ||
           (size >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1);
}

std::uint32_t bigEndian32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

std::size_t normalisePicture(const unsigned char* data, std::size_t size, unsigned char* out) {
    if (size < 4) return 0;
    if (beginsWithStartCode(data, size)) {
        std::memcpy(out, data, size);
        return size;
    }
    // Each 4-byte length becomes a 4-byte start code, so the result is
    // never longer than the input.
    std::size_t in = 0;
    std::size_t written = 0;
    while (size - in >= 4) {
        const std::size_t length = bigEndian32(data + in);
        if (length == 0 || length > size - in - 4) break;
        std::memcpy(out + written, kStartCode, sizeof(kStartCode));
        std::memcpy(out + written + 4, data + in + 4, length);
        written += 4 + length;
        in += 4 + length;
    }
    return written;
}

// A NAL header follows every 00 00 01 that starts at a position up to
// length - 5, and every 00 00 00 01 that does: so a header is counted at h
// when 00 00 01 ends just before it and h <= length - 2, and also at
// h = length - 1 when the four bytes before it are 00 00 00 01. The search
// goes from one 01 byte to the next.
NalTypes scanNalTypes(const unsigned char* picture, std::size_t length) {
    NalTypes found;
    if (length <= 4) return found;
    // i is the position of the 01 byte; the header is at i + 1.
    std::size_t i = 2;
    const std::size_t last = length - 2;
    while (i <= last) {
        const void* one = std::memchr(picture + i, 0x01, last + 1 - i);
        if (one == nullptr) break;
        i = static_cast<std::size_t>(static_cast<const unsigned char*>(one) - picture);
        if (picture[i - 1] == 0 && picture[i - 2] == 0 && (i < last || (i >= 3 && picture[i - 3] == 0))) {
            const unsigned char type = picture[i + 1] & 0x1F;
            if (type == kNalIdr) found.idr = true;
            if (type == kNalSps) {
                // With an SPS of its own nothing is inserted, whatever else
                // the picture holds.
                found.sps = true;
                return found;
            }
        }
        ++i;
    }
    return found;
}

// The unit, with H the length of the parameter sets when they are inserted
// (0 otherwise) and P the picture's length in Annex-B form:
//
//   0        H          H+P                          H+P+23          H+P+36
//   | params | picture  | 00 00 00 01 0C t0..t15 FF 80 | kTrailer (13) |
//                         capture-time NAL unit: t = 0xA0 + one nibble of
//                         the microseconds, most significant first
//
// The buffer keeps room for the parameter sets in front of the picture, so
// the picture is copied once, straight to its place, and is scanned there:
// a unit without parameter sets simply starts H bytes further into the
// buffer. Before either lies the headroom for a link's message header.
void PictureUnit::assemble(const unsigned char* data, std::size_t size,
                           const std::vector<unsigned char>& sequenceHeader, std::uint64_t captureUs) {
    const std::size_t gap = kHeadroom + sequenceHeader.size();
    const std::size_t room = gap + size + kTailSize;
    // The buffer only grows: shrinking and growing again would clear the
    // bytes each time for nothing.
    if (buffer_.size() < room) buffer_.resize(room);
    unsigned char* base = buffer_.data();

    const std::size_t picture = normalisePicture(data, size, base + gap);
    const NalTypes types = scanNalTypes(base + gap, picture);
    begin_ = gap;
    if (types.idr && !types.sps && !sequenceHeader.empty()) {
        begin_ = kHeadroom;
        std::memcpy(base + begin_, sequenceHeader.data(), sequenceHeader.size());
    }

    unsigned char* tail = base + gap + picture;
    std::memcpy(tail, kStartCode, sizeof(kStartCode));
    tail[4] = kNalFiller;
    // Every byte lies in A0..AF, FF or 80, so the unit needs no emulation
    // prevention and can hold no start code.
    for (int n = 0; n < 16; ++n) tail[5 + n] = static_cast<unsigned char>(0xA0 + ((captureUs >> (60 - 4 * n)) & 0xF));
    tail[21] = 0xFF;
    tail[22] = 0x80;
    std::memcpy(tail + 23, kTrailer, sizeof(kTrailer));
    end_ = gap + picture + kTailSize;
}

void PictureUnit::prefix(const unsigned char* bytes, std::size_t size) {
    if (size > begin_) return;
    begin_ -= size;
    std::memcpy(buffer_.data() + begin_, bytes, size);
}
