// One message of the Android Debug Bridge transport, as it crosses the TCP
// connection between the host's adb server and a device:
//
//   offset  0  command       "CNXN", "OPEN", "OKAY", "WRTE", "CLSE" as a
//                            little-endian 32-bit word
//           4  arg0          (CNXN: version; OPEN/OKAY/WRTE/CLSE: sender's stream id)
//           8  arg1          (CNXN: largest payload; others: receiver's stream id)
//          12  data length
//          16  data check    sum of the payload's bytes
//          20  magic         command ^ 0xffffffff
//          24  payload
//
// All words are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace adbwire {

constexpr std::uint32_t word(const char (&name)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(name[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(name[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(name[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(name[3])) << 24;
}

inline constexpr std::uint32_t kConnect = word("CNXN");
inline constexpr std::uint32_t kOpen = word("OPEN");
inline constexpr std::uint32_t kOkay = word("OKAY");
inline constexpr std::uint32_t kWrite = word("WRTE");
inline constexpr std::uint32_t kClose = word("CLSE");
// The version that lets either side leave the data check at 0; we still fill
// it in, which older hosts require and newer ones ignore.
inline constexpr std::uint32_t kVersion = 0x01000001;
inline constexpr std::size_t kHeaderSize = 24;

struct Packet {
    std::uint32_t command = 0;
    std::uint32_t arg0 = 0;
    std::uint32_t arg1 = 0;
    std::vector<std::uint8_t> payload;
};

std::vector<std::uint8_t> encode(const Packet& packet);

// Takes one whole packet off the front of `buffer`. False while the packet
// is incomplete; `broken` is set when the header cannot be a packet (bad
// magic or a length beyond `maxPayload`).
bool decode(std::vector<std::uint8_t>& buffer, std::size_t maxPayload, Packet& packet, bool& broken);

}  // namespace adbwire
