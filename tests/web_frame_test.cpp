// The WebSocket frames: the server's headers in their shortest form, and a
// table of the page's frames, good and bad, through the strict reader, fed
// whole and one byte at a time.
#include <gtest/gtest.h>

#include "web/ws_frame.h"
#include "ws_client.h"

namespace {

using wstest::clientFrame;
using Bytes = std::vector<unsigned char>;

// Every header opens with 0x82, the final-fragment bit 0x80 plus the binary opcode 2. The mask
// bit, 0x80 of the second byte, stays clear, as the protocol demands of a server.
TEST(WebFrame, TheServersHeaderUsesTheShortestLengthAndNoMask) {
    struct Case {
        std::uint64_t length;
        Bytes header;
    };
    // The lengths sit on both sides of each change of form: 125 still fits the second byte, 126
    // needs two more bytes, 65535 is the last that fits those, and 65536 takes eight. The last
    // case has five different bytes, so a wrong byte order would show.
    const Case cases[] = {
        {0, {0x82, 0x00}},
        {125, {0x82, 125}},
        {126, {0x82, 126, 0x00, 126}},
        {65535, {0x82, 126, 0xFF, 0xFF}},
        {65536, {0x82, 127, 0, 0, 0, 0, 0, 1, 0, 0}},
        {0x123456789AULL, {0x82, 127, 0, 0, 0, 0x12, 0x34, 0x56, 0x78, 0x9A}},
    };
    for (const Case& c : cases) {
        unsigned char out[ws::kMaxServerHeader];
        const std::size_t n = ws::writeHeader(ws::kBinary, c.length, out);
        // Only the first n bytes of the buffer were written. Building a vector from them compares
        // the header's size together with its content.
        EXPECT_EQ(Bytes(out, out + n), c.header) << c.length;
    }
}

// Joins frames without any separator, so the reader has to find each boundary from the lengths in
// the headers.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Every event the reader gives for `bytes`, fed in pieces of `piece` bytes.
std::vector<ws::Event> readAll(const Bytes& bytes, std::size_t piece) {
    // One reader serves all the pieces, because a frame cut between two of them is finished from
    // what the reader kept of the first.
    ws::FrameReader reader;
    std::vector<ws::Event> events;
    std::size_t at = 0;
    while (at < bytes.size()) {
        // The last piece may be shorter: 20 bytes in pieces of 7 are fed as 7, 7 and 6. A piece
        // size of 0 would never advance.
        const std::size_t size = std::min(piece, bytes.size() - at);
        std::size_t used = 0;
        // A call reports through a single event, yet a piece may hold several frames, so the rest
        // of the piece is offered again until it is used up.
        while (used < size) {
            ws::Event event;
            const std::size_t took = reader.take(bytes.data() + at + used, size - used, event);
            used += took;
            if (event.kind != ws::Event::None) events.push_back(event);
            // Close and Fail end the connection's input, so the event that ended it stays last in
            // the list, where the table test looks for it.
            if (event.kind == ws::Event::Close || event.kind == ws::Event::Fail) return events;
            // A call that takes nothing while bytes remain would otherwise repeat for ever.
            if (took == 0) break;
        }
        at += size;
    }
    return events;
}

// Only the last event of a case is compared. In the fragmented message the ping's event comes
// earlier, and the final event must hold all three fragments joined, "abcdef", without the ping's
// "p".
TEST(WebFrame, ThePagesFramesAreReadStrictly) {
    struct Case {
        const char* name;
        Bytes bytes;
        ws::Event::Kind last;
        std::uint16_t code = 0;    // of a Fail
        std::string payload = "";  // of the last event
    };
    // 70 * 1024 is 71680 bytes, over the limit of 65536 in a single frame. The fragment case
    // reaches 80000 with two frames of 40000, each within the limit, so the reader has to add them
    // up.
    const std::string big(70 * 1024, 'x');
    // Close bodies start with the code, high byte first: 03 E8 is 1000, 0F A0 is 4000. That
    // literal is split before "bye" because b would be read as another hex digit. The frame with
    // the top length bit set carries its mask but no payload, so the header alone must be refused.
    // C0 AF is an overlong form of a slash, and ED A0 80 would be the surrogate U+D800.
    const Case cases[] = {
        {"a text message", clientFrame(ws::kText, "clock 1"), ws::Event::Message, 0, "clock 1"},
        {"a binary message", clientFrame(ws::kBinary, std::string("\x00\x01", 2)), ws::Event::Message, 0,
         std::string("\x00\x01", 2)},
        {"an empty message", clientFrame(ws::kBinary, ""), ws::Event::Message},
        {"a message in three fragments with a ping between",
         concat({clientFrame(ws::kText, "ab", false), clientFrame(ws::kPing, "p"),
                 clientFrame(ws::kContinuation, "cd", false), clientFrame(ws::kContinuation, "ef")}),
         ws::Event::Message, 0, "abcdef"},
        {"a 16-bit length", clientFrame(ws::kBinary, std::string(300, 'y')), ws::Event::Message, 0,
         std::string(300, 'y')},
        {"a ping", clientFrame(ws::kPing, "hello"), ws::Event::Ping, 0, "hello"},
        {"a pong", clientFrame(ws::kPong, ""), ws::Event::Pong},
        {"a close with a code",
         clientFrame(ws::kClose,
                     "\x03\xE8"
                     "bye"),
         ws::Event::Close, 0,
         "\x03\xE8"
         "bye"},
        {"a close without a body", clientFrame(ws::kClose, ""), ws::Event::Close},
        {"a close with a code of the page's own", clientFrame(ws::kClose, "\x0F\xA0"), ws::Event::Close, 0, "\x0F\xA0"},
        {"unmasked", clientFrame(ws::kText, "x", true, false), ws::Event::Fail, ws::kProtocolError},
        {"a reserved bit", clientFrame(ws::kText, "x", true, true, -1, 0x4), ws::Event::Fail, ws::kProtocolError},
        {"opcode 3", clientFrame(0x3, "x"), ws::Event::Fail, ws::kProtocolError},
        {"opcode 0xB", clientFrame(0xB, "x"), ws::Event::Fail, ws::kProtocolError},
        {"a continuation first", clientFrame(ws::kContinuation, "x"), ws::Event::Fail, ws::kProtocolError},
        {"a message inside a message", concat({clientFrame(ws::kText, "a", false), clientFrame(ws::kText, "b")}),
         ws::Event::Fail, ws::kProtocolError},
        {"a fragmented ping", clientFrame(ws::kPing, "x", false), ws::Event::Fail, ws::kProtocolError},
        {"a ping of 126 bytes", clientFrame(ws::kPing, std::string(126, 'p')), ws::Event::Fail, ws::kProtocolError},
        {"a long length form for 5 bytes", clientFrame(ws::kText, "hello", true, true, 126), ws::Event::Fail,
         ws::kProtocolError},
        {"a 64-bit length form for 300 bytes", clientFrame(ws::kText, std::string(300, 'a'), true, true, 127),
         ws::Event::Fail, ws::kProtocolError},
        {"a length with its top bit set", Bytes{0x82, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 1, 1, 2, 3, 4}, ws::Event::Fail,
         ws::kProtocolError},
        {"a message over 64 KiB", clientFrame(ws::kBinary, big), ws::Event::Fail, ws::kTooBig},
        {"fragments over 64 KiB",
         concat({clientFrame(ws::kBinary, std::string(40000, 'a'), false),
                 clientFrame(ws::kContinuation, std::string(40000, 'b'))}),
         ws::Event::Fail, ws::kTooBig},
        {"text that is not UTF-8", clientFrame(ws::kText, "\xC0\xAF"), ws::Event::Fail, ws::kInvalidData},
        {"text with a surrogate", clientFrame(ws::kText, "\xED\xA0\x80"), ws::Event::Fail, ws::kInvalidData},
        {"a close of one byte", clientFrame(ws::kClose, "\x03"), ws::Event::Fail, ws::kProtocolError},
        {"a close with code 1005", clientFrame(ws::kClose, "\x03\xED"), ws::Event::Fail, ws::kProtocolError},
        {"a close with code 999", clientFrame(ws::kClose, "\x03\xE7"), ws::Event::Fail, ws::kProtocolError},
        {"a close whose reason is not UTF-8", clientFrame(ws::kClose, "\x03\xE8\xFF"), ws::Event::Fail,
         ws::kInvalidData},
    };
    for (const Case& c : cases) {
        // Whole input puts several frames into one call, and single bytes cut every header and
        // payload. A short masked frame has 6 bytes before its payload, so pieces of 7 end just
        // after the first payload byte.
        for (std::size_t piece : {c.bytes.size(), std::size_t{1}, std::size_t{7}}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            const std::vector<ws::Event> events = readAll(c.bytes, piece);
            // Taking back() of an empty list is undefined, so the test has to stop here when no
            // event came.
            ASSERT_FALSE(events.empty());
            const ws::Event& last = events.back();
            EXPECT_EQ(last.kind, c.last);
            if (c.last == ws::Event::Fail) {
                EXPECT_EQ(last.code, c.code);
                EXPECT_NE(last.why, nullptr);
            } else {
                // A Close event's payload still begins with the two code bytes, so the expected
                // text contains them as well.
                EXPECT_EQ(std::string(last.payload.begin(), last.payload.end()), c.payload);
            }
        }
    }
}

// An empty masked close is 2 header bytes and 4 mask bytes, which gives the 6 expected below. Both
// frames are offered at once, and the reader must stop at the end of the first.
TEST(WebFrame, NothingIsTakenAfterACloseOrAFailure) {
    const Bytes bytes = concat({clientFrame(ws::kClose, ""), clientFrame(ws::kText, "late")});
    ws::FrameReader reader;
    ws::Event event;
    const std::size_t took = reader.take(bytes.data(), bytes.size(), event);
    EXPECT_EQ(event.kind, ws::Event::Close);
    EXPECT_EQ(took, 6u);
    EXPECT_EQ(reader.take(bytes.data() + took, bytes.size() - took, event), 0u);
    // The event still held Close from the call before, so None shows that the reader resets it
    // even when it takes nothing.
    EXPECT_EQ(event.kind, ws::Event::None);
}

}  // namespace
