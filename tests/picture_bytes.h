// Byte helpers of the picture-unit and framing tests: joining pieces, and
// the 36 bytes after every picture, written out independently of the code
// under test.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace picturetest {

using Bytes = std::vector<unsigned char>;

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The capture-time NAL unit (the time in sixteen nibbles, each 0xA0 |
// nibble) and the trailer.
inline Bytes tailFor(std::uint64_t captureUs) {
    Bytes tail{0x00, 0x00, 0x00, 0x01, 0x0C};
    for (int shift = 60; shift >= 0; shift -= 4)
        tail.push_back(static_cast<unsigned char>(0xA0 | ((captureUs >> shift) & 0xF)));
    Bytes rest{0xFF, 0x80, 0x00, 0x00, 0x00, 0x01, 0x09, 0xF0, 0x00, 0x00, 0x00, 0x01, 0x0C, 0xFF, 0x80};
    tail.insert(tail.end(), rest.begin(), rest.end());
    return tail;
}

}  // namespace picturetest
