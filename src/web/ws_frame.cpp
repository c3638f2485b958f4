/*
 * Turns outgoing payloads into WebSocket frames and incoming bytes back into events. take gathers
 * a header byte by byte, startPayload checks it, the payload is unmasked as it is copied, and
 * finishFrame decides whether an event results. That state lives in the reader, so a frame may be
 * cut anywhere between two calls. A Close or a failure sets done_, after which take returns 0, so
 * a caller that loops until its bytes are used has to stop on those two events.
 */
#include "web/ws_frame.h"

#include <cstring>

namespace ws {

// The length goes out in network byte order. A payload of 300 bytes (0x012C) gives a second byte
// of 126, then 0x01 and 0x2C, a 4-byte header; 125 still fits in the second byte itself.
std::size_t writeHeader(unsigned char opcode, std::uint64_t payloadLength, unsigned char* out) {
    out[0] = static_cast<unsigned char>(0x80 | (opcode & 0x0F));
    if (payloadLength < 126) {
        out[1] = static_cast<unsigned char>(payloadLength);
        return 2;
    }
    if (payloadLength <= 0xFFFF) {
        out[1] = 126;
        out[2] = static_cast<unsigned char>(payloadLength >> 8);
        out[3] = static_cast<unsigned char>(payloadLength);
        return 4;
    }
    out[1] = 127;
    for (int i = 0; i < 8; ++i) out[2 + i] = static_cast<unsigned char>(payloadLength >> (56 - 8 * i));
    return 10;
}

// Room for the longest header is reserved first and the unused end cut off afterwards, as the
// header's length is known only once it is written.
std::vector<unsigned char> frame(unsigned char opcode, const unsigned char* payload, std::size_t size) {
    std::vector<unsigned char> bytes(kMaxServerHeader + size);
    const std::size_t header = writeHeader(opcode, size, bytes.data());
    if (size != 0) std::memcpy(bytes.data() + header, payload, size);
    bytes.resize(header + size);
    return bytes;
}

std::vector<unsigned char> closeFrame(std::uint16_t code) {
    const unsigned char body[2] = {static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code)};
    return frame(kClose, body, sizeof(body));
}

bool isUtf8(const unsigned char* data, std::size_t size) {
    std::size_t i = 0;
    while (i < size) {
        const unsigned char c = data[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra;
        std::uint32_t value;
        std::uint32_t least;
        if ((c & 0xE0) == 0xC0) {
            extra = 1, value = c & 0x1F, least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, value = c & 0x0F, least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, value = c & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (size - i - 1 < extra) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((data[i + k] & 0xC0) != 0x80) return false;
            value = (value << 6) | (data[i + k] & 0x3F);
        }
        // C0 80 decodes to 0, below the 0x80 that two bytes are for, and is refused as overlong;
        // E2 82 AC decodes to 0x20AC and passes.
        if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

bool validCloseBody(const std::vector<unsigned char>& body, std::uint16_t& code) {
    if (body.empty()) return true;
    // Set before the checks, so code means something only when the result is false; an empty body
    // leaves it as it was.
    code = kProtocolError;
    if (body.size() == 1) return false;
    const unsigned status = (unsigned{body[0]} << 8) | body[1];
    // 1004 to 1006 and 1015 are never sent; 1012 to 1014 are in use by
    // servers only, but a page may have reasons of its own below 3000 no
    // more than those the protocol names.
    const bool named = (status >= 1000 && status <= 1003) || (status >= 1007 && status <= 1011);
    if (!named && !(status >= 3000 && status <= 4999)) return false;
    if (!isUtf8(body.data() + 2, body.size() - 2)) {
        code = kInvalidData;
        return false;
    }
    return true;
}

// Returns true, the same value that reports an event, so that a check can return this call's
// result directly.
bool FrameReader::fail(Event& event, std::uint16_t code, const char* why) {
    done_ = true;
    event.kind = Event::Fail;
    event.code = code;
    event.why = why;
    return true;
}

bool FrameReader::startPayload(Event& event) {
    const unsigned char first = header_[0];
    const unsigned char second = header_[1];
    fin_ = (first & 0x80) != 0;
    opcode_ = first & 0x0F;
    // No extension is agreed on in the handshake, so no reserved bit may
    // be set.
    if ((first & 0x70) != 0) return fail(event, kProtocolError, "a frame with a reserved bit set");
    const bool control = (opcode_ & 0x08) != 0;
    if (opcode_ != kContinuation && opcode_ != kText && opcode_ != kBinary && opcode_ != kClose && opcode_ != kPing &&
        opcode_ != kPong)
        return fail(event, kProtocolError, "a frame of an unknown opcode");
    // When the mask bit is clear, take calls this with only two header bytes read, so nothing
    // beyond header_[1] may be used before this check.
    if ((second & 0x80) == 0) return fail(event, kProtocolError, "an unmasked frame from the page");

    const unsigned char length7 = second & 0x7F;
    std::uint64_t length = length7;
    if (length7 == 126) {
        length = (std::uint64_t{header_[2]} << 8) | header_[3];
        if (length < 126) return fail(event, kProtocolError, "a frame length not in its shortest form");
    } else if (length7 == 127) {
        length = 0;
        for (int i = 0; i < 8; ++i) length = (length << 8) | header_[2 + i];
        if (length >> 63) return fail(event, kProtocolError, "a frame length with its top bit set");
        if (length <= 0xFFFF) return fail(event, kProtocolError, "a frame length not in its shortest form");
    }
    // The mask is the last four bytes of the header, at offset 2, 4 or 10 for a header of 6, 8 or
    // 14 bytes.
    std::memcpy(mask_, header_ + headerNeed_ - 4, 4);

    // A control frame may come between the fragments of a message, so it has its own buffer and
    // leaves inMessage_ and message_ alone.
    if (control) {
        if (!fin_) return fail(event, kProtocolError, "a fragmented control frame");
        if (length > kMaxControlPayload) return fail(event, kProtocolError, "a control frame over 125 bytes");
        control_.clear();
    } else if (opcode_ == kContinuation) {
        if (!inMessage_) return fail(event, kProtocolError, "a continuation frame outside a message");
    } else {
        if (inMessage_) return fail(event, kProtocolError, "a new message inside a fragmented one");
        inMessage_ = true;
        messageOpcode_ = opcode_;
        message_.clear();
    }
    // message_ never exceeds kMaxMessage, so the subtraction can't wrap. With 60000 bytes held,
    // 5536 remain, and a fragment announcing 6000 is refused before any of it is stored.
    if (!control && length > kMaxMessage - message_.size()) return fail(event, kTooBig, "a message over 64 KiB");
    payloadLength_ = length;
    payloadHave_ = 0;
    inPayload_ = true;
    return false;
}

bool FrameReader::finishFrame(Event& event) {
    inPayload_ = false;
    headerHave_ = 0;
    headerNeed_ = 2;
    switch (opcode_) {
        case kPing:
            event.kind = Event::Ping;
            event.payload = control_;
            return true;
        case kPong:
            event.kind = Event::Pong;
            event.payload = control_;
            return true;
        case kClose: {
            std::uint16_t code = 0;
            if (!validCloseBody(control_, code))
                return fail(event, code,
                            code == kInvalidData ? "a close reason that is not UTF-8" : "a bad close code");
            done_ = true;
            event.kind = Event::Close;
            event.payload = control_;
            return true;
        }
        default:
            if (!fin_) return false;
            inMessage_ = false;
            // Checked on the joined message, since a character may be split between two fragments.
            if (messageOpcode_ == kText && !isUtf8(message_.data(), message_.size()))
                return fail(event, kInvalidData, "a text message that is not UTF-8");
            event.kind = Event::Message;
            event.opcode = messageOpcode_;
            event.payload.swap(message_);
            message_.clear();
            return true;
    }
}

std::size_t FrameReader::take(const unsigned char* data, std::size_t size, Event& event) {
    event = Event{};
    std::size_t used = 0;
    while (used < size && !done_) {
        if (!inPayload_) {
            header_[headerHave_++] = data[used++];
            if (headerHave_ == 2) {
                const unsigned char length7 = header_[1] & 0x7F;
                headerNeed_ = 2 + (length7 == 126 ? 2 : length7 == 127 ? 8 : 0) + ((header_[1] & 0x80) ? 4 : 0);
                // An unmasked frame is refused before its length is read.
                if ((header_[1] & 0x80) == 0) {
                    if (startPayload(event)) return used;
                }
            }
            if (headerHave_ < headerNeed_) continue;
            if (startPayload(event)) return used;
            // An empty payload has to be finished here: there may be no byte left to bring the
            // loop to the code below, and the event would be held back until the next frame began.
            if (payloadLength_ == 0 && finishFrame(event)) return used;
            continue;
        }
        const std::size_t left = static_cast<std::size_t>(payloadLength_ - payloadHave_);
        const std::size_t piece = size - used < left ? size - used : left;
        std::vector<unsigned char>& into = (opcode_ & 0x08) ? control_ : message_;
        const std::size_t at = into.size();
        into.resize(at + piece);
        // The mask index runs on from payloadHave_, so a payload cut after 5 bytes continues with
        // mask_[1].
        for (std::size_t i = 0; i < piece; ++i)
            into[at + i] = static_cast<unsigned char>(data[used + i] ^ mask_[(payloadHave_ + i) % 4]);
        used += piece;
        payloadHave_ += piece;
        if (payloadHave_ == payloadLength_ && finishFrame(event)) return used;
    }
    return used;
}

}  // namespace ws
