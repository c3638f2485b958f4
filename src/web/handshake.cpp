#include "web/handshake.h"

#include <cstring>

#include "app/log.h"
#include "platform/crypt.h"

namespace {

// Fixed by the WebSocket protocol; no server may choose another.
constexpr char kGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
constexpr ULONG kSha1Bytes = 20;

bool isBase64Letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// The 22nd character carries 2 bits of the 16th byte and 4 zero bits, so
// only every 16th letter may stand there.
bool isLastLetter(char c) { return std::strchr("AQgw", c) != nullptr; }

}  // namespace

bool isWebSocketKey(std::string_view key) {
    if (key.size() != 24 || key[22] != '=' || key[23] != '=') return false;
    for (std::size_t i = 0; i < 22; ++i) {
        if (!isBase64Letter(key[i])) return false;
    }
    return isLastLetter(key[21]);
}

std::string webSocketAccept(std::string_view key) {
    std::string input(key);
    input += kGuid;
    BCRYPT_ALG_HANDLE sha1 = nullptr;
    NTSTATUS status = BCryptOpenAlgorithmProvider(&sha1, BCRYPT_SHA1_ALGORITHM, nullptr, 0);
    if (!BCRYPT_SUCCESS(status)) {
        logf("cannot hash the WebSocket key: BCryptOpenAlgorithmProvider failed 0x%08lx",
             static_cast<unsigned long>(status));
        return {};
    }
    unsigned char digest[kSha1Bytes];
    status = BCryptHash(sha1, nullptr, 0, reinterpret_cast<PUCHAR>(input.data()), static_cast<ULONG>(input.size()),
                        digest, kSha1Bytes);
    BCryptCloseAlgorithmProvider(sha1, 0);
    if (!BCRYPT_SUCCESS(status)) {
        logf("cannot hash the WebSocket key: BCryptHash failed 0x%08lx", static_cast<unsigned long>(status));
        return {};
    }
    char text[32];
    DWORD length = sizeof(text);
    if (!CryptBinaryToStringA(digest, kSha1Bytes, CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF, text, &length)) {
        logf("cannot hash the WebSocket key: CryptBinaryToStringA failed");
        return {};
    }
    return std::string(text, length);
}
