#include <vector>

#include "nvenc_fixture.h"

namespace {

using sim::nvenc::record;
using sim::nvenc::script;

// The NAL unit types of an Annex-B access unit, in order.
std::vector<int> nalTypes(const std::vector<unsigned char>& au) {
    std::vector<int> types;
    for (std::size_t i = 0; i + 4 < au.size(); ++i)
        if (au[i] == 0 && au[i + 1] == 0 && au[i + 2] == 0 && au[i + 3] == 1) types.push_back(au[i + 4] & 0x1F);
    return types;
}

TEST_F(NvencTest, FirstPictureIsIdrWithParameterSetsThenTheEncoderKeepsTheGop) {
    ASSERT_TRUE(openDefault(4, 3));
    std::vector<int> expectedFlags = {6, 0, 0, 0, 0, 0, 0};
    std::vector<std::vector<int>> expectedTypes = {{7, 8, 5}, {1}, {1}, {7, 8, 5}, {1}, {1}, {7, 8, 5}};
    std::vector<unsigned char> out;
    for (int n = 0; n < 7; ++n) {
        SCOPED_TRACE(n);
        int index = n % 4;
        ASSERT_TRUE(nvenc.encode(index, out, false)) << nvenc.errorText;
        const sim::nvenc::EncodedPicture& p = record().pictures.back();
        EXPECT_EQ(out, p.bytes);
        EXPECT_EQ(nalTypes(out), expectedTypes[n]);
        EXPECT_EQ(p.params.encodePicFlags, static_cast<std::uint32_t>(expectedFlags[n]));
        EXPECT_EQ(p.params.version, 0xF207000Cu);
        EXPECT_EQ(p.params.frameIdx, static_cast<std::uint32_t>(n));
        EXPECT_EQ(p.params.inputTimeStamp, static_cast<std::uint64_t>(n));
        EXPECT_EQ(p.params.inputWidth, 64u);
        EXPECT_EQ(p.params.inputHeight, 48u);
        EXPECT_EQ(p.params.inputPitch, 64u);
        EXPECT_EQ(p.params.bufferFmt, NV_ENC_BUFFER_FORMAT_NV12);
        EXPECT_EQ(p.params.pictureStruct, NV_ENC_PIC_STRUCT_FRAME);
        // The picture came from the texture asked for.
        EXPECT_EQ(p.textureIndex, index);
        EXPECT_EQ(out[out.size() - script().sliceBytes + 5], 100 + index);
        EXPECT_EQ(nvenc.frameCount, static_cast<std::uint64_t>(n + 1));
        // Nothing stays mapped or locked between pictures.
        EXPECT_EQ(record().liveMappings, 0);
        EXPECT_EQ(record().lockedBitstreams, 0);
    }
}

TEST_F(NvencTest, ForcedIdrCarriesParameterSetsAtOnce) {
    ASSERT_TRUE(openDefault());
    std::vector<unsigned char> out;
    ASSERT_TRUE(nvenc.encode(0, out, false));
    ASSERT_TRUE(nvenc.encode(1, out, false));
    EXPECT_EQ(nalTypes(out), (std::vector<int>{1}));
    ASSERT_TRUE(nvenc.encode(2, out, true));
    EXPECT_EQ(record().pictures.back().params.encodePicFlags, 6u);
    EXPECT_EQ(nalTypes(out), (std::vector<int>{7, 8, 5}));
    // The texture's own first byte reached the slice.
    EXPECT_EQ(out[out.size() - script().sliceBytes + 5], 102);
}

TEST_F(NvencTest, OutputReplacesThePreviousContentsAndReusesStorage) {
    ASSERT_TRUE(openDefault());
    std::vector<unsigned char> out(4096, 0xEE);
    const unsigned char* storage = out.data();
    ASSERT_TRUE(nvenc.encode(0, out, false));
    EXPECT_EQ(out, record().pictures.back().bytes);
    EXPECT_EQ(out.data(), storage);
}

TEST_F(NvencTest, FailedEncodeStepsReportAndReleaseTheMapping) {
    struct Case {
        const char* entry;
        NVENCSTATUS status;
        const char* driverText;
        const char* expected;
        bool counted;  // the picture took its number
    } cases[] = {
        {"nvEncMapInputResource", NV_ENC_ERR_MAP_FAILED, "", "map failed (NVENC status 16)", false},
        {"nvEncEncodePicture", NV_ENC_ERR_GENERIC, "device lost", "encode failed (NVENC status 20: device lost)", true},
        {"nvEncLockBitstream", NV_ENC_ERR_LOCK_BUSY, "", "read-out failed (NVENC status 13)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        sim::nvenc::install();
        platform::faults::clear();
        ASSERT_TRUE(openDefault());
        std::vector<unsigned char> out;
        ASSERT_TRUE(nvenc.encode(0, out, false));
        std::vector<unsigned char> kept = out;
        std::uint64_t before = nvenc.frameCount;

        script().lastError = c.driverText;
        platform::faults::failOn(c.entry, 1, c.status);
        EXPECT_FALSE(nvenc.encode(1, out, false));
        EXPECT_STREQ(nvenc.errorText, c.expected);
        EXPECT_EQ(out, kept);
        EXPECT_EQ(nvenc.frameCount, before + (c.counted ? 1 : 0));
        EXPECT_EQ(record().liveMappings, 0);
        EXPECT_EQ(record().lockedBitstreams, 0);

        // The encoder stays open and the next picture goes through.
        EXPECT_TRUE(nvenc.encode(1, out, false)) << nvenc.errorText;
        EXPECT_EQ(out, record().pictures.back().bytes);
        nvenc.close();
        expectDriverEmpty();
    }
}

TEST_F(NvencTest, EncodeWithoutAnOpenEncoderOrOutsideTheRingIsSilent) {
    std::snprintf(nvenc.errorText, sizeof(nvenc.errorText), "earlier");
    std::vector<unsigned char> out;
    EXPECT_FALSE(nvenc.encode(0, out, false));
    EXPECT_STREQ(nvenc.errorText, "earlier");
    EXPECT_EQ(nvenc.frameCount, 0u);

    ASSERT_TRUE(openDefault());
    for (int index : {-1, 4, 100}) EXPECT_FALSE(nvenc.encode(index, out, false));
    EXPECT_STREQ(nvenc.errorText, "earlier");
    EXPECT_TRUE(record().pictures.empty());
}

TEST_F(NvencTest, PictureNumbersSurviveCloseAndReopen) {
    ASSERT_TRUE(openDefault());
    std::vector<unsigned char> out;
    ASSERT_TRUE(nvenc.encode(0, out, false));
    ASSERT_TRUE(nvenc.encode(1, out, false));
    nvenc.close();
    EXPECT_EQ(nvenc.frameCount, 2u);
    ASSERT_TRUE(openDefault());
    ASSERT_TRUE(nvenc.encode(2, out, false));
    EXPECT_EQ(record().pictures.back().params.frameIdx, 2u);
    // Only the object's very first picture is forced to IDR.
    EXPECT_EQ(record().pictures.back().params.encodePicFlags, 0u);
}

}  // namespace
