// The two cryptography calls of the program, with their Windows names: a
// SHA-1 digest through BCrypt and base64 through CryptBinaryToStringA. On
// Linux they are nettle's.
//
// On Windows the header includes the system's own declarations instead.
#pragma once

#ifdef _WIN32
#include "platform/win32.h"

#include <bcrypt.h>
#include <wincrypt.h>
#else

#include "platform/win32.h"

using NTSTATUS = LONG;
using BCRYPT_ALG_HANDLE = struct BcryptAlgorithm*;
using PUCHAR = unsigned char*;

constexpr NTSTATUS STATUS_SUCCESS = 0;
constexpr NTSTATUS STATUS_INVALID_PARAMETER = static_cast<NTSTATUS>(0xC000000D);
constexpr NTSTATUS STATUS_NOT_FOUND = static_cast<NTSTATUS>(0xC0000225);
constexpr NTSTATUS STATUS_BUFFER_TOO_SMALL = static_cast<NTSTATUS>(0xC0000023);
inline bool BCRYPT_SUCCESS(NTSTATUS status) { return status >= 0; }

// Only SHA-1 is offered, and only with the default provider and no flags;
// anything else is STATUS_NOT_FOUND.
#define BCRYPT_SHA1_ALGORITHM L"SHA1"
NTSTATUS BCryptOpenAlgorithmProvider(BCRYPT_ALG_HANDLE* algorithm, LPCWSTR algorithmId, LPCWSTR implementation,
                                     ULONG flags);
// A plain hash (no secret): `output` must be exactly the digest's 20 bytes,
// as Windows asks, else STATUS_INVALID_PARAMETER.
NTSTATUS BCryptHash(BCRYPT_ALG_HANDLE algorithm, PUCHAR secret, ULONG secretSize, PUCHAR input, ULONG inputSize,
                    PUCHAR output, ULONG outputSize);
NTSTATUS BCryptCloseAlgorithmProvider(BCRYPT_ALG_HANDLE algorithm, ULONG flags);

constexpr DWORD CRYPT_STRING_BASE64 = 0x00000001;
constexpr DWORD CRYPT_STRING_NOCRLF = 0x40000000;
// Only CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF. With a null `text` the
// size with the terminating null goes to `*textSize`; with a buffer that is
// large enough, the length without it. A buffer too small fails.
BOOL CryptBinaryToStringA(const BYTE* binary, DWORD binarySize, DWORD flags, LPSTR text, DWORD* textSize);

#endif  // _WIN32
