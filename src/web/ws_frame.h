// WebSocket frames: the header the server puts before each message it
// sends, and a strict reader of the frames the page sends.
//
//    0               1               2               3
//   |F|R R R| op    |M| len (7)     | extended length: 16 bits when len
//   |I|S S S| code  |A|             | is 126, 64 bits when it is 127 ...
//   |N|V V V|       |S|             |
//   | masking key (4 bytes, only with MASK) | payload, each byte XORed
//   | with key[i % 4] when masked ...
//
// The server's frames are never masked; the page's always are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ws {

enum Opcode : unsigned char {
    kContinuation = 0x0,
    kText = 0x1,
    kBinary = 0x2,
    kClose = 0x8,
    kPing = 0x9,
    kPong = 0xA,
};

// Close codes the server sends.
enum CloseCode : std::uint16_t {
    kNormal = 1000,
    kProtocolError = 1002,
    kInvalidData = 1007,  // text that is not UTF-8
    kTooBig = 1009,
};

// The longest header: 2 bytes, an 8-byte length, no mask.
constexpr std::size_t kMaxServerHeader = 10;
// Control frames carry at most this much (ping, pong and close alike).
constexpr std::size_t kMaxControlPayload = 125;
// The page sends small messages only; a longer one is refused rather than
// held, since the program keeps a bounded amount of any connection.
constexpr std::size_t kMaxMessage = 64 * 1024;

// Writes the header of one final, unmasked frame to `out` and returns its
// length (2, 4 or 10 bytes), using the shortest length form.
std::size_t writeHeader(unsigned char opcode, std::uint64_t payloadLength, unsigned char* out);

// One whole frame of the server's: header and payload.
std::vector<unsigned char> frame(unsigned char opcode, const unsigned char* payload, std::size_t size);
// A close frame with `code` (and no reason).
std::vector<unsigned char> closeFrame(std::uint16_t code);

struct Event {
    enum Kind {
        None,     // all bytes taken, nothing to answer
        Message,  // a whole text or binary message, in `payload`
        Ping,     // to be answered with a pong carrying `payload`
        Pong,
        Close,  // the page closes: `payload` is its close body (code, reason)
        Fail,   // the frames break the protocol: close with `code`, say `why`
    };
    Kind kind = None;
    unsigned char opcode = 0;  // of a Message
    std::vector<unsigned char> payload;
    std::uint16_t code = 0;
    const char* why = nullptr;
};

// Reads the page's frames from bytes given in pieces of any size. After a
// Close or a Fail it takes nothing more.
class FrameReader {
public:
    // Takes bytes from `data` up to the end of the first frame that makes
    // an event, and returns how many it took; `event` says what came. With
    // None, all `size` bytes were taken.
    std::size_t take(const unsigned char* data, std::size_t size, Event& event);

private:
    bool fail(Event& event, std::uint16_t code, const char* why);
    // The header is complete: checks it and prepares for the payload.
    bool startPayload(Event& event);
    // The payload is complete: what the frame means.
    bool finishFrame(Event& event);

    unsigned char header_[14] = {};
    std::size_t headerHave_ = 0;
    std::size_t headerNeed_ = 2;
    bool inPayload_ = false;
    bool done_ = false;
    unsigned char opcode_ = 0;
    bool fin_ = false;
    std::uint64_t payloadLength_ = 0;
    std::uint64_t payloadHave_ = 0;
    unsigned char mask_[4] = {};
    std::vector<unsigned char> control_;
    // The data message being assembled across frames.
    bool inMessage_ = false;
    unsigned char messageOpcode_ = 0;
    std::vector<unsigned char> message_;
};

// Whether a close body is one the protocol allows: empty, or a code a peer
// may send followed by UTF-8 text. `code` gets what it failed with.
bool validCloseBody(const std::vector<unsigned char>& body, std::uint16_t& code);

// Whether `data` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing past U+10FFFF).
bool isUtf8(const unsigned char* data, std::size_t size);

}  // namespace ws
