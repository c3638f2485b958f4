// The NVENC flags the program and the simulated driver use are bitfields in
// the driver's 32-bit words. offsetof cannot see a bitfield, so each is set
// in a zeroed structure here and must turn on exactly its own bit of its own
// word: a flag one bit off would silently switch some other encoder feature.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

#include "platform/nvenc_api.h"

namespace {

struct BitCase {
    const char* field;
    std::size_t word;  // byte offset of the containing word
    int bit;
    int width;
    std::size_t structSize;
    std::function<void(void*)> setAllOnes;
};

template <typename T>
std::function<void(void*)> on(void (*set)(T&)) {
    return [set](void* p) { set(*static_cast<T*>(p)); };
}

// Offsets below are from the start of the named structure; rcParams sits
// at 40 and h264Config at 168 inside NV_ENC_CONFIG.
const BitCase kCases[] = {
    {"NV_ENC_CONFIG.rcParams.enableLookahead", 76, 5, 1, sizeof(NV_ENC_CONFIG),
     on<NV_ENC_CONFIG>([](NV_ENC_CONFIG& c) { c.rcParams.enableLookahead = 1; })},
    {"NV_ENC_CONFIG.rcParams.zeroReorderDelay", 76, 9, 1, sizeof(NV_ENC_CONFIG),
     on<NV_ENC_CONFIG>([](NV_ENC_CONFIG& c) { c.rcParams.zeroReorderDelay = 1; })},
    {"NV_ENC_CONFIG.rcParams.enableAQ", 76, 3, 1, sizeof(NV_ENC_CONFIG),
     on<NV_ENC_CONFIG>([](NV_ENC_CONFIG& c) { c.rcParams.enableAQ = 1; })},
    {"NV_ENC_CONFIG.rcParams.aqStrength", 76, 12, 4, sizeof(NV_ENC_CONFIG),
     on<NV_ENC_CONFIG>([](NV_ENC_CONFIG& c) { c.rcParams.aqStrength = 15; })},
    {"NV_ENC_CONFIG.rcParams.enableExtLookahead", 76, 16, 1, sizeof(NV_ENC_CONFIG),
     on<NV_ENC_CONFIG>([](NV_ENC_CONFIG& c) { c.rcParams.enableExtLookahead = 1; })},
    {"NV_ENC_CONFIG.h264Config.outputAUD", 168, 6, 1, sizeof(NV_ENC_CONFIG),
     on<NV_ENC_CONFIG>([](NV_ENC_CONFIG& c) { c.encodeCodecConfig.h264Config.outputAUD = 1; })},
    {"NV_ENC_CONFIG.h264Config.disableSPSPPS", 168, 7, 1, sizeof(NV_ENC_CONFIG),
     on<NV_ENC_CONFIG>([](NV_ENC_CONFIG& c) { c.encodeCodecConfig.h264Config.disableSPSPPS = 1; })},
    {"NV_ENC_CONFIG.h264Config.repeatSPSPPS", 168, 12, 1, sizeof(NV_ENC_CONFIG),
     on<NV_ENC_CONFIG>([](NV_ENC_CONFIG& c) { c.encodeCodecConfig.h264Config.repeatSPSPPS = 1; })},
    {"NV_ENC_CONFIG.h264Config.enableFillerDataInsertion", 168, 17, 1, sizeof(NV_ENC_CONFIG),
     on<NV_ENC_CONFIG>([](NV_ENC_CONFIG& c) { c.encodeCodecConfig.h264Config.enableFillerDataInsertion = 1; })},
    {"NV_ENC_CONFIG.h264Config.disableSVCPrefixNalu", 168, 18, 1, sizeof(NV_ENC_CONFIG),
     on<NV_ENC_CONFIG>([](NV_ENC_CONFIG& c) { c.encodeCodecConfig.h264Config.disableSVCPrefixNalu = 1; })},
    {"NV_ENC_CONFIG.h264Config.enableTimeCode", 168, 21, 1, sizeof(NV_ENC_CONFIG),
     on<NV_ENC_CONFIG>([](NV_ENC_CONFIG& c) { c.encodeCodecConfig.h264Config.enableTimeCode = 1; })},
    {"NV_ENC_LOCK_BITSTREAM.doNotWait", 4, 0, 1, sizeof(NV_ENC_LOCK_BITSTREAM),
     on<NV_ENC_LOCK_BITSTREAM>([](NV_ENC_LOCK_BITSTREAM& l) { l.doNotWait = 1; })},
    {"NV_ENC_LOCK_BITSTREAM.ltrFrame", 4, 1, 1, sizeof(NV_ENC_LOCK_BITSTREAM),
     on<NV_ENC_LOCK_BITSTREAM>([](NV_ENC_LOCK_BITSTREAM& l) { l.ltrFrame = 1; })},
    {"NV_ENC_LOCK_BITSTREAM.getRCStats", 4, 2, 1, sizeof(NV_ENC_LOCK_BITSTREAM),
     on<NV_ENC_LOCK_BITSTREAM>([](NV_ENC_LOCK_BITSTREAM& l) { l.getRCStats = 1; })},
};

TEST(NvencLayout, EachFlagSetsOnlyItsOwnBits) {
    for (const BitCase& c : kCases) {
        SCOPED_TRACE(c.field);
        auto bytes = std::make_unique<unsigned char[]>(c.structSize);
        std::memset(bytes.get(), 0, c.structSize);
        c.setAllOnes(bytes.get());
        std::uint32_t word = 0;
        std::memcpy(&word, bytes.get() + c.word, sizeof(word));
        std::uint32_t mask = ((c.width == 32 ? 0u : (1u << c.width)) - 1u) << c.bit;
        EXPECT_EQ(word, mask);
        for (std::size_t i = 0; i < c.structSize; ++i) {
            if (i >= c.word && i < c.word + 4) continue;
            ASSERT_EQ(bytes[i], 0) << "byte " << i;
        }
    }
}

// Setting the program's flags on a word the preset filled keeps every other
// flag of that word.
TEST(NvencLayout, SettingAFlagKeepsTheRestOfItsWord) {
    NV_ENC_CONFIG config{};
    std::memset(&config.rcParams, 0, sizeof(config.rcParams));
    std::uint32_t preset = 0xFFFFFFFFu;
    std::memcpy(reinterpret_cast<unsigned char*>(&config) + 76, &preset, 4);
    std::memcpy(reinterpret_cast<unsigned char*>(&config) + 168, &preset, 4);
    config.rcParams.enableLookahead = 0;
    config.encodeCodecConfig.h264Config.outputAUD = 0;
    config.encodeCodecConfig.h264Config.disableSPSPPS = 0;
    std::uint32_t rc = 0, h264 = 0;
    std::memcpy(&rc, reinterpret_cast<unsigned char*>(&config) + 76, 4);
    std::memcpy(&h264, reinterpret_cast<unsigned char*>(&config) + 168, 4);
    EXPECT_EQ(rc, ~(1u << 5));
    EXPECT_EQ(h264, ~((1u << 6) | (1u << 7)));
}

}  // namespace
