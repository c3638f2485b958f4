#include "platform/crypt.h"

#include <nettle/base64.h>
#include <nettle/sha1.h>

#include <cwchar>

// The handle names the one algorithm there is; it holds no state, since
// each BCryptHash is a whole digest.
struct BcryptAlgorithm {};

namespace {

BcryptAlgorithm sha1Algorithm;

}  // namespace

NTSTATUS BCryptOpenAlgorithmProvider(BCRYPT_ALG_HANDLE* algorithm, LPCWSTR algorithmId, LPCWSTR implementation,
                                     ULONG flags) {
    if (algorithm == nullptr || algorithmId == nullptr) return STATUS_INVALID_PARAMETER;
    if (std::wcscmp(algorithmId, BCRYPT_SHA1_ALGORITHM) != 0 || implementation != nullptr || flags != 0)
        return STATUS_NOT_FOUND;
    *algorithm = &sha1Algorithm;
    return STATUS_SUCCESS;
}

NTSTATUS BCryptHash(BCRYPT_ALG_HANDLE algorithm, PUCHAR secret, ULONG secretSize, PUCHAR input, ULONG inputSize,
                    PUCHAR output, ULONG outputSize) {
    if (algorithm != &sha1Algorithm || secret != nullptr || secretSize != 0 || output == nullptr ||
        outputSize != SHA1_DIGEST_SIZE || (input == nullptr && inputSize != 0))
        return STATUS_INVALID_PARAMETER;
    sha1_ctx context;
    sha1_init(&context);
    sha1_update(&context, inputSize, input);
    sha1_digest(&context, SHA1_DIGEST_SIZE, output);
    return STATUS_SUCCESS;
}

NTSTATUS BCryptCloseAlgorithmProvider(BCRYPT_ALG_HANDLE algorithm, ULONG flags) {
    return algorithm == &sha1Algorithm && flags == 0 ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER;
}

BOOL CryptBinaryToStringA(const BYTE* binary, DWORD binarySize, DWORD flags, LPSTR text, DWORD* textSize) {
    if (flags != (CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF) || textSize == nullptr ||
        (binary == nullptr && binarySize != 0))
        return FALSE;
    const DWORD length = static_cast<DWORD>(BASE64_ENCODE_RAW_LENGTH(binarySize));
    if (text == nullptr) {
        *textSize = length + 1;
        return TRUE;
    }
    if (*textSize < length + 1) return FALSE;
    base64_encode_raw(text, binarySize, binary);
    text[length] = '\0';
    *textSize = length;
    return TRUE;
}
