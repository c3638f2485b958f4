#include "adb_packet.h"

namespace adbwire {

namespace {

void putWord(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::uint32_t getWord(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

std::vector<std::uint8_t> encode(const Packet& packet) {
    std::vector<std::uint8_t> out;
    out.reserve(kHeaderSize + packet.payload.size());
    std::uint32_t sum = 0;
    for (std::uint8_t b : packet.payload) sum += b;
    putWord(out, packet.command);
    putWord(out, packet.arg0);
    putWord(out, packet.arg1);
    putWord(out, static_cast<std::uint32_t>(packet.payload.size()));
    putWord(out, sum);
    putWord(out, packet.command ^ 0xffffffffu);
    out.insert(out.end(), packet.payload.begin(), packet.payload.end());
    return out;
}

bool decode(std::vector<std::uint8_t>& buffer, std::size_t maxPayload, Packet& packet, bool& broken) {
    broken = false;
    if (buffer.size() < kHeaderSize) return false;
    const std::uint8_t* p = buffer.data();
    const std::uint32_t command = getWord(p);
    const std::uint32_t length = getWord(p + 12);
    if (getWord(p + 20) != (command ^ 0xffffffffu) || length > maxPayload) {
        broken = true;
        return false;
    }
    if (buffer.size() < kHeaderSize + length) return false;
    packet.command = command;
    packet.arg0 = getWord(p + 4);
    packet.arg1 = getWord(p + 8);
    packet.payload.assign(buffer.begin() + kHeaderSize,
                          buffer.begin() + static_cast<std::ptrdiff_t>(kHeaderSize + length));
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(kHeaderSize + length));
    return true;
}

}  // namespace adbwire
