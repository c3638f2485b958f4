// The program with --web behind vym-launch --web, reached through the real
// adb and the device stand-in's localhost as the tablet's browser reaches
// it: the stream's messages, the answers to the page's control frames, the
// requests it refuses and the frames that end the stream.
#include <gtest/gtest.h>

#include <cstring>

#include "h264_decoder.h"
#include "link/picture_unit.h"
#include "stream_splitter.h"
#include "web/ws_frame.h"
#include "web_rig.h"

namespace {

using webtest::WebRig;
using wstest::clientFrame;

// What the program answers `bytes` with, up to its close.
std::string answerTo(int port, const std::string& bytes) {
    wstest::Client client;
    // A failed connect gets a text of its own, so it cannot pass for a server that took the
    // connection and closed it without a byte.
    if (!client.connectRaw(port)) return "(no connection)";
    client.sendBytes(bytes);
    return client.readAll(5000);
}

// An answer without a line end comes back whole: find gives npos, and substr then takes
// everything. A failed comparison therefore still shows what came, "(no connection)" included.
std::string statusLine(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

// `extra` must be whole header lines, each with its own \r\n, because the \r\n after it is the
// blank line that ends the head. `port` is only what the Host header claims; the connection may go
// to another port.
std::string streamRequest(int port, const std::string& extra = "") {
    return "GET /stream HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
           "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
           "Sec-WebSocket-Version: 13\r\n" +
           extra + "\r\n";
}

std::string replacedVersion(std::string request) {
    // "Version: 13" is 11 characters long and has to be in the request: if it were not, find would
    // give npos and replace would throw. The request is taken by value, so the caller's string
    // stays as it was.
    request.replace(request.find("Version: 13"), 11, "Version: 8");
    return request;
}

std::int64_t monotonicUs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // 12 s and 345,678 ns become 12,000,345 µs; what is left below a microsecond is dropped.
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

TEST(WebStream, EachPictureIsOneBinaryMessageOfTheRawUnitAndThePagesFramesAreAnswered) {
    WebRig rig;
    const std::string missing = rig.start();
    // Anything the rig could not bring up skips the test instead of failing it, with the rig's
    // reason as the message.
    if (!missing.empty()) GTEST_SKIP() << missing;
    ASSERT_TRUE(rig.launcher->waitFor("sender: ready: waiting for the tablet", 30)) << rig.log();

    wstest::Client page;
    std::string head;
    ASSERT_TRUE(page.open(rig.localPort, "/stream", &head)) << head << rig.log();
    ASSERT_TRUE(rig.launcher->waitFor("a tablet is connected", 10)) << rig.log();
    H264Decoder decoder;
    int pictures = 0;
    // White and the field in turn, the field last; a picture may show the
    // fill before its own, so the field is waited for at the end.
    bool field = false;
    // At least six pictures are read: white for i = 0, 2 and 4, the field for 1, 3 and 5. From i =
    // 6 on the field is painted each time, and the loop ends with the first picture that shows it,
    // or after 30.
    for (int i = 0; i < 6 || (!field && i < 30); ++i) {
        rig.painter->fill(0, 0, 640, 480, i % 2 || i >= 6 ? webtest::kField : 0xFFFFFF);
        wstest::Frame frame;
        ASSERT_TRUE(page.next(frame, 5000)) << rig.log();
        ASSERT_EQ(frame.opcode, ws::kBinary);
        EXPECT_TRUE(frame.fin);
        EXPECT_FALSE(frame.masked);
        // The raw link's unit: the picture, the capture-time unit, the
        // trailer; nothing before or after.
        ASSERT_GT(frame.payload.size(), kTailSize);
        // The tail is cut off from the end, as the picture's length varies. The capture-time unit
        // starts the tail and the trailer follows at byte 23. The size check above keeps this
        // pointer inside the payload.
        const unsigned char* tail = frame.payload.data() + frame.payload.size() - kTailSize;
        EXPECT_EQ(std::memcmp(tail + 23, kTrailer, sizeof(kTrailer)), 0);
        std::uint64_t captured = 0;
        ASSERT_TRUE(receiver::readCaptureTime(tail, captured));
        // The difference means something only because the sender stamps pictures on this same
        // monotonic clock. A negative age would be a picture captured after it arrived.
        const std::int64_t age = monotonicUs() - static_cast<std::int64_t>(captured);
        EXPECT_GE(age, 0);
        EXPECT_LT(age, 5'000'000);
        // The decoder is given the picture alone, without the tail.
        ASSERT_TRUE(decoder.decode(std::vector<std::uint8_t>(frame.payload.begin(), frame.payload.end() - kTailSize)));
        ++pictures;
        // Every picture has to be reported as shown: the sender goes only three ahead of the page,
        // so without this the loop would run dry after the third.
        ASSERT_TRUE(page.sendText("shown"));
        // The field's luma (BT.709 studio range), away from the pointer.
        if (static_cast<int>(decoder.pictures().size()) == pictures) {
            // Reached only when the decoder has put out as many pictures as it was fed. If it
            // still holds one back, back() would be an earlier picture, and `field` keeps its
            // value.
            const DecodedPicture& last = decoder.pictures().back();
            // Middle row, a quarter of the way across: for 640x480 that is 240 * 640 + 160 =
            // 153,760.
            const int luma = last.luma[static_cast<std::size_t>(last.height / 2) * last.width + last.width / 4];
            // 0x3060C0 is 48, 96, 192, which BT.709 weighs to about 92.7 of 255; in studio range
            // that is 16 + 92.7 * 219 / 255, about 96. White would be 235, far outside the
            // tolerance.
            field = i >= 5 && luma > 96 - 8 && luma < 96 + 8;
        }
        ::usleep(100'000);
    }
    // Pictures the decoder still held come out here, so only now must the counts agree.
    decoder.finish();
    EXPECT_EQ(static_cast<int>(decoder.pictures().size()), pictures);
    EXPECT_TRUE(field) << "the last picture does not show the field";

    // A ping is answered with its payload, a clock probe with the clock the
    // capture times are on; pictures may come in between.
    ASSERT_TRUE(page.sendBytes(clientFrame(ws::kPing, "are you there")));
    ASSERT_TRUE(page.sendText("clock 7"));
    // Taken after the probe was sent, so the sender may have read its clock slightly earlier; the
    // millisecond of slack below allows for that.
    const std::int64_t asked = monotonicUs();
    bool ponged = false, clocked = false;
    for (int i = 0; i < 50 && !(ponged && clocked); ++i) {
        wstest::Frame frame;
        ASSERT_TRUE(page.next(frame, 5000)) << rig.log();
        const std::string text(frame.payload.begin(), frame.payload.end());
        if (frame.opcode == ws::kPong) {
            EXPECT_EQ(text, "are you there");
            ponged = true;
        } else if (frame.opcode == ws::kText) {
            // rfind from position 0 is a test for the prefix: the probe's own number must come
            // back before the time. The prefix is 8 characters long, hence the + 8 below.
            ASSERT_EQ(text.rfind("clock 7 ", 0), 0u) << text;
            const long long us = std::atoll(text.c_str() + 8);
            EXPECT_GE(us, asked - 1000);
            EXPECT_LE(us, monotonicUs() + 1000);
            clocked = true;
        } else {
            EXPECT_EQ(frame.opcode, ws::kBinary);
            // Pictures are still reported while the answers are awaited, or the sender would take
            // the page for a silent tablet.
            ASSERT_TRUE(page.sendText("shown"));
        }
        // A new grey each round, 0x050505 for i = 5, keeps the screen changing so that pictures go
        // on arriving among the answers.
        rig.painter->fill(0, 0, 64, 64, static_cast<std::uint32_t>(i * 0x010101));
    }
    EXPECT_TRUE(ponged && clocked);

    // The page closes: the close comes back with its code, and the process
    // ends as it does when a raw tablet leaves.
    ASSERT_TRUE(page.sendBytes(clientFrame(ws::kClose, "\x03\xE9")));
    bool closed = false;
    // Pictures already on their way may arrive ahead of the close, so other frames are passed
    // over.
    for (int i = 0; i < 50 && !closed; ++i) {
        wstest::Frame frame;
        if (!page.next(frame, 5000)) break;
        if (frame.opcode == ws::kClose) {
            EXPECT_EQ(frame.payload, (std::vector<unsigned char>{0x03, 0xE9}));
            closed = true;
        }
    }
    EXPECT_TRUE(closed);
    EXPECT_TRUE(page.closedWithin(5000));
    ASSERT_TRUE(rig.launcher->waitFor("the tablet left after", 10)) << rig.log();
    EXPECT_EQ(rig.launcher->count("sender: tablet disconnected"), 1) << rig.log();
}

TEST(WebStream, APageGetsThreePicturesAheadOfWhatItHasShownAndIsGivenUpWhenItShowsNone) {
    WebRig rig;
    const std::string missing = rig.start();
    if (!missing.empty()) GTEST_SKIP() << missing;
    ASSERT_TRUE(rig.launcher->waitFor("sender: ready: waiting for the tablet", 30)) << rig.log();
    wstest::Client page;
    ASSERT_TRUE(page.open(rig.localPort, "/stream")) << rig.log();
    // The screen keeps changing; the page says nothing.
    auto picturesWithin = [&](int ms) {
        int count = 0;
        const std::int64_t until = monotonicUs() + ms * 1000;
        for (int i = 0; monotonicUs() < until; ++i) {
            // The two colours alternate so that every fill changes the screen; a repaint in the
            // same colour would give the sender nothing new.
            rig.painter->fill(0, 0, 640, 480, i % 2 ? webtest::kField : 0x808080);
            wstest::Frame frame;
            // A wait that runs out is no failure here, just a round without a picture.
            if (page.next(frame, 20) && frame.opcode == ws::kBinary) ++count;
        }
        return count;
    };
    // An exact count, so it fails both when the sender stops early and when it runs further ahead.
    EXPECT_EQ(picturesWithin(1500), 3) << rig.log();
    // One shown, one more.
    ASSERT_TRUE(page.sendText("shown"));
    // The report leaves two pictures unshown, which makes room for one more before the limit of
    // three is reached again.
    EXPECT_EQ(picturesWithin(1000), 1) << rig.log();
    // A page that shows nothing more is a silent tablet.
    ASSERT_TRUE(rig.launcher->waitFor("sender: tablet went away while sending", 10)) << rig.log();
    EXPECT_TRUE(rig.launcher->waitFor("the tablet left after", 10)) << rig.log();
}

TEST(WebStream, RequestsAreAnsweredOneALineEachWhileWaitingAndWhileStreaming) {
    WebRig rig;
    const std::string missing = rig.start();
    if (!missing.empty()) GTEST_SKIP() << missing;
    ASSERT_TRUE(rig.launcher->waitFor("sender: ready: waiting for the tablet", 30)) << rig.log();
    // Host names the port the tablet's browser would see, though the bytes are sent to localPort,
    // where the device's localhost is reached here.
    const std::string host = "Host: localhost:" + std::to_string(rig.port) + "\r\n";
    struct Case {
        const char* name;
        std::string bytes;
        const char* status;
        const char* line;  // the sender's line about it, if any
    };
    // The bytes that are not HTTP are given with their length, 10, because they contain a zero
    // byte at which a plain C string would end.
    const Case cases[] = {
        {"the page", "GET / HTTP/1.1\r\n" + host + "\r\n", "HTTP/1.1 200 OK", "sender: served the page"},
        {"the icon", "GET /favicon.ico HTTP/1.1\r\n" + host + "\r\n", "HTTP/1.1 404 Not Found", nullptr},
        {"not HTTP", std::string("\x16\x03\x01\x00\x05hello", 10), "HTTP/1.1 400 Bad Request",
         "sender: bad request on the web port: not an HTTP request"},
        {"too long", "GET / HTTP/1.1\r\nX-Long: " + std::string(9000, 'a') + "\r\n\r\n", "HTTP/1.1 400 Bad Request",
         "sender: bad request on the web port: a request head over 8 KiB"},
        {"malformed", "GET / HTTP/1.1\r\nHost localhost\r\n\r\n", "HTTP/1.1 400 Bad Request",
         "sender: bad request on the web port: a malformed header line"},
        {"a wrong handshake", replacedVersion(streamRequest(rig.port)), "HTTP/1.1 400 Bad Request",
         "sender: bad request on the web port: a WebSocket version other than 13"},
        {"another site's page", streamRequest(rig.port, "Origin: http://evil.example\r\n"), "HTTP/1.1 403 Forbidden",
         "sender: refused a request on the web port: a WebSocket opened by a page of another site"},
        {"another method", "DELETE / HTTP/1.1\r\n" + host + "\r\n", "HTTP/1.1 405 Method Not Allowed", nullptr},
    };
    // Declared outside the loop: the stream opened at the end of the waiting round must stay open
    // through the whole streaming round.
    wstest::Client page;
    for (bool streaming : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (streaming ? ", streaming" : ", waiting"));
            // Both rounds cause the same lines, so one more than before is waited for; otherwise
            // the waiting round's line would satisfy the streaming round.
            const int before = c.line ? rig.launcher->count(c.line) : 0;
            EXPECT_EQ(statusLine(answerTo(rig.localPort, c.bytes)), c.status) << rig.log();
            if (c.line) {
                EXPECT_TRUE(rig.launcher->waitFor(c.line, 5, before + 1)) << rig.log();
            }
        }
        // None of the requests may count as a tablet: there is none while waiting, and only `page`
        // while streaming.
        EXPECT_EQ(rig.launcher->count("a tablet is connected"), streaming ? 1 : 0) << rig.log();
        if (streaming) continue;
        // Nothing above ended the wait: the stream is still to be had.
        ASSERT_TRUE(page.open(rig.localPort, "/stream")) << rig.log();
        ASSERT_TRUE(rig.launcher->waitFor("a tablet is connected", 10)) << rig.log();
    }
    // A second stream while one is served.
    EXPECT_EQ(statusLine(answerTo(rig.localPort, streamRequest(rig.port))), "HTTP/1.1 503 Service Unavailable");
    EXPECT_TRUE(rig.launcher->waitFor("sender: refused a second stream: a tablet is being served", 5)) << rig.log();
    // The stream being served has outlived all the requests, the refused second one included.
    EXPECT_EQ(rig.launcher->count("the tablet left after"), 0) << rig.log();
}

TEST(WebStream, AConnectionFromAnotherProgramIsRefusedBeforeAnyAnswer) {
    WebRig rig;
    const std::string missing = rig.start();
    if (!missing.empty()) GTEST_SKIP() << missing;
    ASSERT_TRUE(rig.launcher->waitFor("sender: ready: waiting for the tablet", 30)) << rig.log();
    // Straight to the PC's port, not through the forwarder.
    EXPECT_EQ(answerTo(rig.port, "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n"), "");
    // The refusal names the program that connected, which is this test's own.
    EXPECT_TRUE(rig.launcher->waitFor("sender: refused a connection from vym_tests", 10)) << rig.log();
    // The same request by way of adb is still answered, so the refusal did not end the wait.
    EXPECT_EQ(statusLine(answerTo(rig.localPort, "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n")), "HTTP/1.1 200 OK");
}

TEST(WebStream, AFrameThatBreaksTheProtocolClosesTheStreamWithItsCodeAndOneLine) {
    WebRig rig;
    const std::string missing = rig.start();
    if (!missing.empty()) GTEST_SKIP() << missing;
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        std::uint16_t code;
        const char* why;
    };
    // Each case breaks one rule. The sizes lie just past their limits: 200 bytes against 125 for a
    // ping, 65 KiB against 64 for a message. The last close carries 0x03ED, 1005, a code that may
    // not be sent in a frame; it must be answered with a protocol error and not echoed.
    const Case cases[] = {
        {"unmasked", clientFrame(ws::kText, "x", true, false), ws::kProtocolError, "an unmasked frame from the page"},
        {"a reserved bit", clientFrame(ws::kBinary, "x", true, true, -1, 0x2), ws::kProtocolError,
         "a frame with a reserved bit set"},
        {"an unknown opcode", clientFrame(0x5, "x"), ws::kProtocolError, "a frame of an unknown opcode"},
        {"a long ping", clientFrame(ws::kPing, std::string(200, 'p')), ws::kProtocolError,
         "a control frame over 125 bytes"},
        {"a continuation first", clientFrame(ws::kContinuation, "x"), ws::kProtocolError,
         "a continuation frame outside a message"},
        {"an oversized message", clientFrame(ws::kBinary, std::string(65 * 1024, 'b')), ws::kTooBig,
         "a message over 64 KiB"},
        {"text that is not UTF-8", clientFrame(ws::kText, "\xFF\xFE"), ws::kInvalidData,
         "a text message that is not UTF-8"},
        {"a bad close code", clientFrame(ws::kClose, "\x03\xED"), ws::kProtocolError, "a bad close code"},
    };
    // Each case ends its stream, and the launcher's log keeps the lines of earlier ones. Case n
    // therefore waits for the nth "ready" and the nth "left", so that it neither connects too
    // early nor passes on an old line.
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        ASSERT_TRUE(rig.launcher->waitFor("sender: ready: waiting for the tablet", 30, round)) << rig.log();
        wstest::Client page;
        ASSERT_TRUE(page.open(rig.localPort, "/stream")) << rig.log();
        ASSERT_TRUE(page.sendBytes(c.bytes));
        bool closed = false;
        for (int i = 0; i < 100 && !closed; ++i) {
            wstest::Frame frame;
            // Leaving the loop lets the check below report the missing close together with the
            // log.
            if (!page.next(frame, 5000)) break;
            if (frame.opcode != ws::kClose) continue;
            // Just the code, with no reason text: the reason is looked for in the sender's log
            // line instead.
            ASSERT_EQ(frame.payload.size(), 2u);
            EXPECT_EQ((frame.payload[0] << 8) | frame.payload[1], c.code);
            closed = true;
        }
        EXPECT_TRUE(closed) << rig.log();
        const std::string line =
            "sender: closed the tablet's WebSocket (code " + std::to_string(c.code) + "): " + c.why;
        EXPECT_TRUE(rig.launcher->waitFor(line, 10)) << rig.log();
        EXPECT_TRUE(rig.launcher->waitFor("the tablet left after", 10, round)) << rig.log();
    }
}

}  // namespace
