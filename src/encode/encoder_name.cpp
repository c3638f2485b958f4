#include "encode/encoder_name.h"

#include <cstring>

#include "encode/mf_constants.h"
#include "platform/kernel.h"

namespace {

// Length of `text` without a trailing UTF-8 sequence that lost its end: a
// cut conversion may stop in the middle of a character, and half a
// character would print as garbage in every log line that names the encoder.
std::size_t wholeCharacters(const char* text, std::size_t length) {
    std::size_t lead = length;
    int continuation = 0;
    while (lead > 0 && continuation < 3 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) {
        --lead;
        ++continuation;
    }
    if (lead == 0) return length;
    auto c = static_cast<unsigned char>(text[lead - 1]);
    std::size_t expected = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    return expected > static_cast<std::size_t>(continuation) + 1 ? lead - 1 : length;
}

}  // namespace

std::string encoderNameOf(IMFActivate* activate) {
    LPWSTR wide = nullptr;
    UINT32 wideLength = 0;
    if (FAILED(activate->GetAllocatedString(kFriendlyName, &wide, &wideLength)) || wide == nullptr)
        return "(unnamed encoder)";
    char buffer[256] = {};
    int written = WideCharToMultiByte(CP_UTF8, 0, wide, -1, buffer, sizeof(buffer), nullptr, nullptr);
    CoTaskMemFree(wide);
    if (written > 0) return std::string(buffer);
    // The name did not fit (or did not convert): keep what did, ended
    // within the buffer and on a character boundary.
    buffer[sizeof(buffer) - 1] = '\0';
    std::size_t length = wholeCharacters(buffer, std::strlen(buffer));
    if (length == 0) return "(unnamed encoder)";
    return std::string(buffer, length);
}
