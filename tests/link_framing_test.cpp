// sendPicture checked on the bytes a real client socket reads back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>

#include <thread>

#include "app/sender.h"
#include "link/listener.h"
#include "link/tablet_socket.h"
#include "link_support.h"
#include "picture_bytes.h"
#include "platform/faults.h"
#include "platform/test_clock.h"

namespace {

using picturetest::Bytes;
using picturetest::concat;
using picturetest::tailFor;

// A sender whose peerSocket is a real connection, and the client end of it.
class Framing : public ::testing::Test {
protected:
    void SetUp() override {
        SOCKET listener = INVALID_SOCKET;
        int port = 0;
        for (int tries = 0; tries < 20 && listener == INVALID_SOCKET; ++tries) {
            port = linktest::freePort();
            listener = openListener(port);
        }
        ASSERT_NE(listener, INVALID_SOCKET);
        client = linktest::connectTo(port);
        ASSERT_GE(client, 0);
        sender.peerSocket = accept(listener, nullptr, nullptr);
        closesocket(listener);
        ASSERT_NE(sender.peerSocket, INVALID_SOCKET);
        // A send to a peer that has gone must not end the program.
        signal(SIGPIPE, SIG_DFL);
    }
    void TearDown() override {
        if (sender.peerSocket != INVALID_SOCKET) closesocket(sender.peerSocket);
        if (client >= 0) ::close(client);
        platform::faults::clear();
        platform::testclock::uninstall();
    }
    // Everything the client receives until the sender's end closes; read
    // on a thread so that large sends do not wait for room.
    void startReading() {
        reader = std::thread([this] {
            unsigned char buffer[65536];
            ssize_t n;
            while ((n = ::read(client, buffer, sizeof(buffer))) > 0)
                received.insert(received.end(), buffer, buffer + n);
        });
    }
    Bytes finishReading() {
        closesocket(sender.peerSocket);
        sender.peerSocket = INVALID_SOCKET;
        reader.join();
        return received;
    }

    Sender sender;
    int client = -1;
    std::thread reader;
    Bytes received;
};

const Bytes kSps{0x00, 0x00, 0x00, 0x01, 0x67, 0x64, 0x00, 0x28, 0xAC};
const Bytes kPps{0x00, 0x00, 0x00, 0x01, 0x68, 0xEE, 0x3C, 0x80};
const Bytes kIdr{0x00, 0x00, 0x00, 0x01, 0x65, 0x88, 0x84, 0x00, 0x33, 0xFF};
const Bytes kSlice{0x00, 0x00, 0x00, 0x01, 0x41, 0x9A, 0x02, 0x04, 0x11};
const Bytes kHeader = concat({kSps, kPps});

Bytes lengthPrefixed(std::initializer_list<Bytes> units) {
    Bytes out;
    for (const Bytes& u : units) {
        std::uint32_t n = static_cast<std::uint32_t>(u.size());
        Bytes length{static_cast<unsigned char>(n >> 24), static_cast<unsigned char>(n >> 16),
                     static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)};
        out.insert(out.end(), length.begin(), length.end());
        out.insert(out.end(), u.begin(), u.end());
    }
    return out;
}

Bytes counting(size_t n, unsigned char first) {
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(first + i);
    return out;
}

TEST_F(Framing, UnitsOnTheWire) {
    struct Case {
        const char* what;
        Bytes picture;
        Bytes sequenceHeader;
        Bytes expected;  // what precedes the tail
    };
    const Bytes ten = counting(10, 0x21), twenty = counting(20, 0x41);
    const Bytes startCode{0x00, 0x00, 0x00, 0x01};
    const Case cases[] = {
        {"picture without an IDR slice, sent as it is", kSlice, kHeader, kSlice},
        {"three-byte start code", {0x00, 0x00, 0x01, 0x41, 0x9A, 0x02}, kHeader, {0x00, 0x00, 0x01, 0x41, 0x9A, 0x02}},
        {"IDR picture without SPS gets the parameter sets", kIdr, kHeader, concat({kHeader, kIdr})},
        {"IDR picture without SPS and no parameter sets to give", kIdr, {}, kIdr},
        {"IDR picture with its own SPS", concat({kSps, kPps, kIdr}), kHeader, concat({kSps, kPps, kIdr})},
        {"SPS after the IDR slice counts too", concat({kIdr, kSps}), kHeader, concat({kIdr, kSps})},
        {"length-prefixed units of 10 and 20 bytes", lengthPrefixed({ten, twenty}), kHeader,
         concat({startCode, ten, startCode, twenty})},
        {"length-prefixed IDR slice gets the parameter sets", lengthPrefixed({{0x65, 0x88, 0x84}}), kHeader,
         concat({kHeader, startCode, {0x65, 0x88, 0x84}})},
        {"length-prefixed, first length 0", concat({{0, 0, 0, 0}, lengthPrefixed({ten})}), kHeader, {}},
        {"length-prefixed, a length past the end drops the rest",
         concat({lengthPrefixed({ten}), {0, 0, 0, 50}, twenty}), kHeader, concat({startCode, ten})},
        {"length-prefixed, fewer than 4 bytes left are dropped", concat({lengthPrefixed({ten}), {1, 2, 3}}), kHeader,
         concat({startCode, ten})},
        {"fewer than 4 bytes", {0x00, 0x00, 0x01}, kHeader, {}},
        {"empty", {}, kHeader, {}},
        // The scan looks for start codes at positions up to length - 5: a
        // three-byte one just before the last byte is past it, a four-byte
        // one there is not.
        {"IDR header as the last byte after 00 00 01", concat({kSlice, {0x00, 0x00, 0x01, 0x65}}), kHeader,
         concat({kSlice, {0x00, 0x00, 0x01, 0x65}})},
        {"IDR header as the last byte after 00 00 00 01", concat({kSlice, {0x00, 0x00, 0x00, 0x01, 0x65}}), kHeader,
         concat({kHeader, kSlice, {0x00, 0x00, 0x00, 0x01, 0x65}})},
        {"IDR header as the second-last byte after 00 00 01", concat({kSlice, {0x00, 0x00, 0x01, 0x65, 0x88}}), kHeader,
         concat({kHeader, kSlice, {0x00, 0x00, 0x01, 0x65, 0x88}})},
    };
    platform::testclock::install();
    startReading();
    Bytes expected;
    std::uint64_t captureUs = 1;
    for (const Case& c : cases) {
        sender.sequenceHeader = c.sequenceHeader;
        sender.lastUpdateTime = static_cast<std::int64_t>(captureUs * 10);  // 10 ticks a microsecond
        EXPECT_TRUE(sender.sendPicture(c.picture.data(), static_cast<unsigned long>(c.picture.size()))) << c.what;
        expected = concat({expected, c.expected, tailFor(captureUs)});
        captureUs = captureUs * 3 + 7;
    }
    Bytes got = finishReading();
    EXPECT_EQ(sender.statPictures, std::size(cases));
    EXPECT_EQ(sender.statBytes, expected.size());
    EXPECT_EQ(sender.linkSendCount, std::size(cases));
    ASSERT_EQ(got.size(), expected.size());
    // Compare unit by unit for a readable failure.
    size_t at = 0;
    for (const Case& c : cases) {
        size_t length = 0;
        for (const Case& d : cases) {
            if (&d == &c) length = d.expected.size() + 36;
        }
        EXPECT_TRUE(std::equal(got.begin() + at, got.begin() + at + length, expected.begin() + at)) << c.what;
        at += length;
    }
}

TEST_F(Framing, CaptureTimeNibbles) {
    struct Case {
        std::int64_t lastUpdateTime;  // ticks, 10 a microsecond
        std::uint64_t microseconds;
    };
    const Case cases[] = {
        {0x0123456789ABCDEF * 10, 0x0123456789ABCDEF},
        {10, 1},
        {19, 1},         // partial microseconds are dropped
        {0, 4'200'000},  // nothing seen yet: the clock now
    };
    platform::testclock::install(42'000'000);
    startReading();
    for (const Case& c : cases) {
        sender.lastUpdateTime = c.lastUpdateTime;
        ASSERT_TRUE(sender.sendPicture(nullptr, 0));
    }
    Bytes got = finishReading();
    ASSERT_EQ(got.size(), 36 * std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(Bytes(got.begin() + 36 * i, got.begin() + 36 * (i + 1)), tailFor(cases[i].microseconds)) << i;
    }
    EXPECT_EQ(Bytes(got.begin() + 5, got.begin() + 21),
              (Bytes{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF}));
}

TEST_F(Framing, LargePictureLeavesInPiecesOfAtMostOneSendPiece) {
    Bytes picture = concat({kSlice, counting(3 * 1024 * 1024, 7)});
    sender.lastUpdateTime = 10;
    platform::faults::countCalls(true);
    startReading();
    ASSERT_TRUE(sender.sendPicture(picture.data(), static_cast<unsigned long>(picture.size())));
    const int sends = platform::faults::calls("send");
    Bytes got = finishReading();
    // The unit is a few bytes more than the picture; in pieces of at most
    // kSendPieceBytes (4 KiB) it takes at least this many sends.
    EXPECT_GE(static_cast<std::size_t>(sends), (picture.size() + kSendPieceBytes - 1) / kSendPieceBytes);
    EXPECT_EQ(got, concat({picture, tailFor(1)}));
    EXPECT_EQ(sender.linkSendCount, 1u);
}

TEST_F(Framing, CountersGrowWhenTheSendFails) {
    sender.sequenceHeader = kHeader;
    sender.statPictures = 5;
    sender.statBytes = 1000;
    platform::faults::failAlways("send", 1);
    EXPECT_FALSE(sender.sendPicture(kIdr.data(), static_cast<unsigned long>(kIdr.size())));
    EXPECT_EQ(sender.statPictures, 6u);
    EXPECT_EQ(sender.statBytes, 1000 + kHeader.size() + kIdr.size() + 36);
    EXPECT_EQ(sender.linkSendCount, 1u);
    EXPECT_EQ(platform::faults::calls("send"), 1);
}

TEST_F(Framing, PeerThatHasGoneGivesFalseWithoutSignal) {
    linktest::resetAndClose(client);
    client = -1;
    // The first send may still be taken before the reset is seen; the
    // picture after it cannot be.
    bool sent = true;
    for (int i = 0; i < 5 && sent; ++i)
        sent = sender.sendPicture(kSlice.data(), static_cast<unsigned long>(kSlice.size()));
    EXPECT_FALSE(sent);
    EXPECT_GE(sender.linkSendCount, 1u);
    EXPECT_EQ(sender.statPictures, sender.linkSendCount);
}

TEST_F(Framing, PeerGoneOnlyWhenTheConnectionEnds) {
    const int fd = static_cast<int>(sender.peerSocket);
    EXPECT_FALSE(sender.peerGone());

    ASSERT_EQ(::write(client, "abc", 3), 3);
    ASSERT_TRUE(linktest::waitReadable(fd));
    int waiting = 0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(sender.peerGone());
        ::ioctl(fd, FIONREAD, &waiting);
        EXPECT_EQ(waiting, 2 - i);  // one byte consumed each time
    }
    EXPECT_FALSE(sender.peerGone());

    ::close(client);
    client = -1;
    ASSERT_TRUE(linktest::waitReadable(fd));
    EXPECT_TRUE(sender.peerGone());
}

TEST_F(Framing, PeerGoneOnAReset) {
    linktest::resetAndClose(client);
    client = -1;
    ASSERT_TRUE(linktest::waitReadable(static_cast<int>(sender.peerSocket)));
    EXPECT_TRUE(sender.peerGone());
}

}  // namespace
