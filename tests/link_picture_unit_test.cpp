// The unit of one picture assembled on its own, without a connection: what
// precedes the capture-time NAL unit and the trailer, and that the buffer
// kept from picture to picture gives each unit exactly its own bytes. The
// bytes on a real connection are checked by the framing tests.
#include <gtest/gtest.h>

#include <vector>

#include "link/picture_unit.h"
#include "picture_bytes.h"

namespace {

using picturetest::Bytes;
using picturetest::concat;
using picturetest::tailFor;

TEST(PictureUnit, AssembledUnits) {
    const Bytes sps{0x00, 0x00, 0x00, 0x01, 0x67, 0x64, 0x00, 0x28};
    const Bytes pps{0x00, 0x00, 0x00, 0x01, 0x68, 0xEE, 0x3C, 0x80};
    const Bytes idr{0x00, 0x00, 0x00, 0x01, 0x65, 0x88, 0x84, 0x00};
    const Bytes slice{0x00, 0x00, 0x01, 0x41, 0x9A, 0x02, 0x04};
    const Bytes header = concat({sps, pps});
    struct Case {
        const char* what;
        Bytes picture;
        Bytes sequenceHeader;
        Bytes expected;
        std::uint64_t captureUs;
    } cases[] = {
        {"a large IDR picture gets the parameter sets", concat({idr, Bytes(3000, 0x5A)}), header,
         concat({header, idr, Bytes(3000, 0x5A)}), 0x0123456789ABCDEFull},
        {"a smaller one after it is not mixed with the bytes before", slice, header, slice, 1},
        {"an IDR picture with its own SPS", concat({sps, idr}), header, concat({sps, idr}), 2},
        {"length-prefixed units become start codes",
         {0, 0, 0, 3, 0x41, 0x9A, 0x02},
         header,
         {0, 0, 0, 1, 0x41, 0x9A, 0x02},
         3},
        {"nothing to send but the tail", {}, header, {}, ~0ull},
    };
    PictureUnit unit;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unit.assemble(c.picture.data(), c.picture.size(), c.sequenceHeader, c.captureUs);
        EXPECT_EQ(Bytes(unit.data(), unit.data() + unit.size()), concat({c.expected, tailFor(c.captureUs)}));
    }
    static_assert(kTailSize == 36);
}

}  // namespace
