// Arbitrary bytes as a connection's messages, each led by its size and the
// milliseconds since the last: no read outside the buffers (the sanitizers
// tell); a message that passes reads back to its own bytes; nothing the
// desktop is told lies outside the picture; no button is let go that was
// not pressed, and at the connection's end none is still held.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "input/gestures.h"
#include "input/pointer_gate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int width = 320 + data[0] * 8;
    const int height = 320 + data[1] * 4;
    input::PointerGate gate;
    input::GestureRecogniser gestures;
    std::vector<input::PointerOutput> out;
    int held[3] = {0, 0, 0};
    std::int64_t nowMs = 0;
    auto check = [&] {
        for (const input::PointerOutput& o : out) {
            if (o.kind == input::PointerOutput::Move &&
                (!(o.x >= 0) || !(o.y >= 0) || !(o.x < width) || !(o.y < height)))
                std::abort();
            if (o.kind == input::PointerOutput::Press) ++held[int(o.button)];
            if (o.kind == input::PointerOutput::Release && --held[int(o.button)] < 0) std::abort();
        }
        out.clear();
    };
    for (std::size_t at = 2; at + 2 <= size;) {
        const std::size_t n = data[at] % 24;
        nowMs += data[at + 1] % 64;
        at += 2;
        const std::size_t take = n < size - at ? n : size - at;
        input::PointerMessage m;
        input::Rejection why;
        bool first = false;
        if (gate.take(data + at, take, width, height, nowMs, m, why, first)) {
            unsigned char back[input::kPointerMessageSize];
            input::writePointerMessage(m, back);
            if (take != sizeof back || std::memcmp(back, data + at, sizeof back) != 0) std::abort();
            gestures.take(m, nowMs, out);
        } else if (why == input::Rejection::None) {
            std::abort();
        }
        gestures.tick(nowMs, out);
        check();
        at += take;
    }
    gestures.end(out);
    check();
    for (int h : held)
        if (h != 0) std::abort();
    return 0;
}
