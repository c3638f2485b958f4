// Arbitrary bytes as the page's frames, fed whole and in pieces whose sizes
// the first byte chooses: no read or write outside the buffers (the
// sanitizers tell), the same events either way, nothing larger than the
// limits, and nothing taken after a close or a failure.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "web/ws_frame.h"

namespace {

struct Seen {
    ws::Event::Kind kind;
    unsigned char opcode;
    std::uint16_t code;
    std::vector<unsigned char> payload;
    bool operator==(const Seen& o) const {
        return kind == o.kind && opcode == o.opcode && code == o.code && payload == o.payload;
    }
};

std::vector<Seen> run(const std::uint8_t* data, std::size_t size, std::size_t piece) {
    ws::FrameReader reader;
    std::vector<Seen> seen;
    bool ended = false;
    for (std::size_t at = 0; at < size;) {
        const std::size_t n = piece < size - at ? piece : size - at;
        std::size_t used = 0;
        while (used < n) {
            ws::Event event;
            const std::size_t took = reader.take(data + at + used, n - used, event);
            if (took > n - used) std::abort();
            if (ended && took != 0) std::abort();
            used += took;
            if (event.kind == ws::Event::Message && event.payload.size() > ws::kMaxMessage) std::abort();
            if ((event.kind == ws::Event::Ping || event.kind == ws::Event::Pong || event.kind == ws::Event::Close) &&
                event.payload.size() > ws::kMaxControlPayload)
                std::abort();
            if (event.kind == ws::Event::Fail && event.why == nullptr) std::abort();
            if (event.kind != ws::Event::None)
                seen.push_back(Seen{event.kind, event.opcode, event.code, event.payload});
            if (event.kind == ws::Event::Close || event.kind == ws::Event::Fail) ended = true;
            if (took == 0) break;
        }
        if (ended) break;
        at += n;
    }
    return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t piece = 1 + data[0] % 17;
    if (run(data + 1, size - 1, size) != run(data + 1, size - 1, piece)) std::abort();
    return 0;
}
