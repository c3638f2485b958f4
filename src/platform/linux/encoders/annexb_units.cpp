#include "platform/linux/encoders/encoder_engine.h"

namespace platform::mf {

namespace {
// Offset of the next start code (00 00 01) at or after `from`, or `size`.
std::size_t nextStartCode(const std::uint8_t* data, std::size_t size, std::size_t from) {
    for (std::size_t i = from; i + 2 < size; ++i)
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) return i;
    return size;
}
}  // namespace

void appendNalUnits(const std::uint8_t* data, std::size_t size, bool dropParameterSets, bool onlyParameterSets,
                    std::vector<std::uint8_t>& out) {
    std::size_t at = nextStartCode(data, size, 0);
    while (at < size) {
        // A unit runs from its start code (with a leading zero byte when the
        // code is four bytes long) to the next start code.
        std::size_t begin = (at > 0 && data[at - 1] == 0) ? at - 1 : at;
        std::size_t payload = at + 3;
        std::size_t next = nextStartCode(data, size, payload);
        std::size_t end = next;
        if (next < size && next > payload && data[next - 1] == 0) end = next - 1;
        int type = payload < size ? (data[payload] & 0x1f) : 0;
        bool parameterSet = type == 7 || type == 8;
        if (parameterSet ? !dropParameterSets : !onlyParameterSets) out.insert(out.end(), data + begin, data + end);
        at = next;
    }
}

}  // namespace platform::mf
