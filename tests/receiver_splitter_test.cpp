// The receiver's picture splitting: the e2e tests and the benchmark measure
// with it, so it must find every picture and capture time however the
// bytes arrive.
#include <gtest/gtest.h>

#include <random>

#include "stream_splitter.h"

namespace {

using receiver::kTrailer;

std::vector<unsigned char> unit(std::vector<unsigned char> picture, std::uint64_t captureUs) {
    picture.insert(picture.end(), {0, 0, 0, 1, 0x0C});
    for (int i = 15; i >= 0; --i) picture.push_back(static_cast<unsigned char>(0xA0 + ((captureUs >> (4 * i)) & 15)));
    picture.push_back(0xFF);
    picture.push_back(0x80);
    picture.insert(picture.end(), kTrailer, kTrailer + 13);
    return picture;
}

TEST(ReceiverSplitter, FindsEveryPictureAndCaptureTimeInAnyChunking) {
    std::mt19937 rng(7);
    std::vector<unsigned char> stream;
    std::vector<std::pair<std::size_t, std::uint64_t>> expected;
    for (int p = 0; p < 300; ++p) {
        std::vector<unsigned char> picture = {0, 0, 0, 1, 0x65};
        for (std::size_t i = rng() % 3000; i > 0; --i)
            picture.push_back(static_cast<unsigned char>(0x10 + rng() % 200));
        std::uint64_t t = (std::uint64_t{rng()} << 32) | rng();
        std::vector<unsigned char> u = unit(picture, t);
        expected.push_back({u.size() - 13, t});
        stream.insert(stream.end(), u.begin(), u.end());
    }
    for (std::size_t maxChunk : {1, 13, 14, 700, 100000}) {
        SCOPED_TRACE(maxChunk);
        receiver::TrailerSplitter splitter;
        std::size_t at = 0, got = 0;
        while (at < stream.size()) {
            std::size_t n = std::min<std::size_t>(1 + rng() % maxChunk, stream.size() - at);
            splitter.feed(stream.data() + at, n, static_cast<std::int64_t>(at));
            at += n;
            receiver::Picture picture;
            while (splitter.next(picture)) {
                ASSERT_LT(got, expected.size());
                EXPECT_EQ(picture.bytes.size(), expected[got].first);
                EXPECT_TRUE(picture.hasCaptureTime);
                EXPECT_EQ(picture.captureUs, expected[got].second);
                ++got;
            }
        }
        EXPECT_EQ(got, expected.size());
        EXPECT_EQ(splitter.pending(), 0u);
    }
}

TEST(ReceiverSplitter, CaptureTimeNibblesAndBrokenTimeUnits) {
    std::uint64_t t = 0;
    const unsigned char ordered[23] = {0,    0,    0,    1,    0x0C, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6,
                                       0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xFF, 0x80};
    ASSERT_TRUE(receiver::readCaptureTime(ordered, t));
    EXPECT_EQ(t, 0x0123456789ABCDEFull);
    unsigned char broken[23];
    std::copy(ordered, ordered + 23, broken);
    broken[9] = 0xB0;
    EXPECT_FALSE(receiver::readCaptureTime(broken, t));
    // A unit too short to hold a time is still split off, without a time.
    receiver::TrailerSplitter splitter;
    std::vector<unsigned char> bytes = {0, 0, 0, 1, 0x09};
    bytes.insert(bytes.end(), kTrailer, kTrailer + 13);
    splitter.feed(bytes.data(), bytes.size(), 0);
    receiver::Picture picture;
    ASSERT_TRUE(splitter.next(picture));
    EXPECT_FALSE(picture.hasCaptureTime);
    EXPECT_EQ(picture.bytes.size(), 5u);
}

}  // namespace
