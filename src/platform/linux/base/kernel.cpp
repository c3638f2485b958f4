#include <time.h>

#include <cerrno>
#include <cwctype>
#include <string>

#include "platform/faults.h"
#include "platform/kernel.h"
#include "platform/mfobjects.h"
#include "platform/test_clock.h"

namespace {

constexpr LONGLONG kTicksPerSecond = 10'000'000;

LONGLONG monotonicTicks() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<LONGLONG>(ts.tv_sec) * kTicksPerSecond + ts.tv_nsec / 100;
}

// Decodes one UTF-8 sequence at `in`; returns its length, or 0 when it is
// malformed (overlong forms, surrogates and values past U+10FFFF included).
int decodeUtf8(const unsigned char* in, int left, char32_t& out) {
    unsigned char c = in[0];
    int length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || length > left) return 0;
    if (length == 1) {
        out = c;
        return 1;
    }
    char32_t value = c & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        if ((in[i] & 0xC0) != 0x80) return 0;
        value = (value << 6) | (in[i] & 0x3F);
    }
    static const char32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < minimum[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    out = value;
    return length;
}

int encodeUtf8(char32_t value, char* out) {
    if (value < 0x80) {
        out[0] = static_cast<char>(value);
        return 1;
    }
    if (value < 0x800) {
        out[0] = static_cast<char>(0xC0 | (value >> 6));
        out[1] = static_cast<char>(0x80 | (value & 0x3F));
        return 2;
    }
    if (value < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (value >> 12));
        out[1] = static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (value & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (value >> 18));
    out[1] = static_cast<char>(0x80 | ((value >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (value & 0x3F));
    return 4;
}

bool comStarted = false;
bool mfStarted = false;

}  // namespace

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    if (count == nullptr) return FALSE;
    count->QuadPart = platform::testclock::installed() ? platform::testclock::ticks() : monotonicTicks();
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (frequency == nullptr) return FALSE;
    frequency->QuadPart = kTicksPerSecond;
    return TRUE;
}

void Sleep(DWORD milliseconds) {
    if (platform::testclock::installed()) {
        platform::testclock::advanceMs(milliseconds);
        return;
    }
    timespec ts{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1'000'000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// UTF-8 to wide characters (UTF-32 here). A count of -1 takes the text up
// to and including its terminating zero. With no output buffer the call
// returns the number of wide characters needed; a malformed sequence fails
// the call (0), as MB_ERR_INVALID_CHARS would, rather than inventing text.
int MultiByteToWideChar(UINT codePage, DWORD, const char* multiByte, int multiByteCount, wchar_t* wide,
                        int wideCount) {
    if (codePage != CP_UTF8 || multiByte == nullptr || multiByteCount == 0 || wideCount < 0) return 0;
    if (platform::faults::hit("MultiByteToWideChar") != 0) return 0;
    int length = multiByteCount < 0 ? static_cast<int>(std::strlen(multiByte)) + 1 : multiByteCount;
    const auto* in = reinterpret_cast<const unsigned char*>(multiByte);
    int produced = 0;
    for (int i = 0; i < length;) {
        char32_t value = 0;
        int used = decodeUtf8(in + i, length - i, value);
        if (used == 0) return 0;
        if (wide != nullptr && wideCount > 0) {
            if (produced >= wideCount) return 0;
            wide[produced] = static_cast<wchar_t>(value);
        }
        ++produced;
        i += used;
    }
    return produced;
}

int WideCharToMultiByte(UINT codePage, DWORD, const wchar_t* wide, int wideCount, char* multiByte, int multiByteCount,
                        const char*, BOOL* usedDefaultChar) {
    if (usedDefaultChar != nullptr) *usedDefaultChar = FALSE;
    if (codePage != CP_UTF8 || wide == nullptr || wideCount == 0 || multiByteCount < 0) return 0;
    if (platform::faults::hit("WideCharToMultiByte") != 0) return 0;
    int length = wideCount < 0 ? static_cast<int>(std::wcslen(wide)) + 1 : wideCount;
    int produced = 0;
    for (int i = 0; i < length; ++i) {
        char32_t value = static_cast<char32_t>(wide[i]);
        if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) value = 0xFFFD;
        char bytes[4];
        int used = encodeUtf8(value, bytes);
        if (multiByte != nullptr && multiByteCount > 0) {
            if (produced + used > multiByteCount) return 0;
            std::memcpy(multiByte + produced, bytes, static_cast<size_t>(used));
        }
        produced += used;
    }
    return produced;
}

int _wcsicmp(const wchar_t* a, const wchar_t* b) {
    for (;; ++a, ++b) {
        wint_t ca = std::towlower(static_cast<wint_t>(*a));
        wint_t cb = std::towlower(static_cast<wint_t>(*b));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

HRESULT CoInitializeEx(void*, DWORD) {
    if (HRESULT hr = platform::faults::hit("CoInitializeEx")) return hr;
    bool already = comStarted;
    comStarted = true;
    return already ? S_FALSE : S_OK;
}

void CoUninitialize() { comStarted = false; }

void* CoTaskMemAlloc(SIZE_T size) { return std::malloc(size == 0 ? 1 : size); }
void CoTaskMemFree(void* memory) { std::free(memory); }

MMRESULT timeBeginPeriod(UINT) {
    platform::faults::hit("timeBeginPeriod");
    return TIMERR_NOERROR;
}

HRESULT MFStartup(ULONG version, DWORD) {
    if (HRESULT hr = platform::faults::hit("MFStartup")) return hr;
    if (version != MF_VERSION) return E_INVALIDARG;
    mfStarted = true;
    return S_OK;
}

HRESULT MFShutdown() {
    if (HRESULT hr = platform::faults::hit("MFShutdown")) return hr;
    mfStarted = false;
    return S_OK;
}

namespace platform {
bool mediaFoundationStarted() { return mfStarted; }
}  // namespace platform
