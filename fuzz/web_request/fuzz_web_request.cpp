// Arbitrary bytes as a request head: no read outside them (the sanitizers
// tell), a complete head never longer than the bytes or the limit, and the
// same verdict whether the bytes come at once or the head is read again
// from a longer prefix, as the web port reads it while bytes arrive.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "web/http_request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    HttpRequest request;
    const HeadResult whole = parseRequestHead(bytes, request);
    if (whole.state == HeadState::Complete) {
        if (whole.length > size || whole.length > kMaxRequestHead) std::abort();
        if (bytes.substr(whole.length - 4, 4) != "\r\n\r\n") std::abort();
        // The head alone reads the same.
        HttpRequest again;
        const HeadResult alone = parseRequestHead(bytes.substr(0, whole.length), again);
        if (alone.state != HeadState::Complete || alone.length != whole.length || again.path != request.path ||
            again.webSocketKey != request.webSocketKey)
            std::abort();
    }
    if (whole.state == HeadState::Bad && whole.why == nullptr) std::abort();
    // A prefix that is already bad stays bad with more bytes: the port
    // answers at the first bad byte and reads no further.
    for (std::size_t cut = 1; cut < size && cut < 64; ++cut) {
        HttpRequest part;
        if (parseRequestHead(bytes.substr(0, cut), part).state == HeadState::Bad && whole.state != HeadState::Bad)
            std::abort();
    }
    return 0;
}
