#include <time.h>

#include <cerrno>
#include <string>

#include "platform/faults.h"
#include "platform/kernel.h"
#include "platform/linux/base/utf8.h"
#include "platform/test_clock.h"

namespace {

constexpr LONGLONG kTicksPerSecond = 10'000'000;

LONGLONG monotonicTicks() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<LONGLONG>(ts.tv_sec) * kTicksPerSecond + ts.tv_nsec / 100;
}

// One step of UTF-8 decoding at `in`: a well-formed sequence gives its
// value and length; an ill-formed one gives valid = false and the length of
// its maximal subpart (the lead byte and the continuation bytes that could
// still have belonged to it, at least 1), which becomes one U+FFFD. So
// "\xE2\x82(" is U+FFFD and '(', and each stray byte is a U+FFFD of its own.
struct Utf8Step {
    char32_t value;
    int length;
    bool valid;
};

Utf8Step decodeUtf8(const unsigned char* in, int left) {
    unsigned char c = in[0];
    if (c < 0x80) return {c, 1, true};
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;  // range of the first continuation byte
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0) low = 0xA0;   // no overlong forms
        if (c == 0xED) high = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) low = 0x90;   // no overlong forms
        if (c == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        return {0, 1, false};
    }
    char32_t value = c & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        if (i >= left) return {0, i, false};
        unsigned char next = in[i];
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return {0, i, false};
        value = (value << 6) | (next & 0x3F);
    }
    return {value, length, true};
}

bool comStarted = false;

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

// UTF-8 to wide characters (UTF-32 here, where Windows has UTF-16, so a
// character past U+FFFF is one wide character instead of two). A count of -1
// takes the text up to and including its terminating zero. With no output
// buffer the call returns the number of wide characters needed. As on
// Windows, an ill-formed sequence becomes U+FFFD, or fails the call (0) with
// MB_ERR_INVALID_CHARS; an output buffer that is too small fails it too.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* multiByte, int multiByteCount, wchar_t* wide,
                        int wideCount) {
    if (codePage != CP_UTF8 || multiByte == nullptr || multiByteCount == 0 || wideCount < 0) return 0;
    if (platform::faults::hit("MultiByteToWideChar") != 0) return 0;
    int length = multiByteCount < 0 ? static_cast<int>(std::strlen(multiByte)) + 1 : multiByteCount;
    const auto* in = reinterpret_cast<const unsigned char*>(multiByte);
    int produced = 0;
    for (int i = 0; i < length;) {
        Utf8Step step = decodeUtf8(in + i, length - i);
        if (!step.valid && (flags & MB_ERR_INVALID_CHARS) != 0) return 0;
        if (wide != nullptr && wideCount > 0) {
            if (produced >= wideCount) return 0;
            wide[produced] = static_cast<wchar_t>(step.valid ? step.value : 0xFFFD);
        }
        ++produced;
        i += step.length;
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
        int used = platform::base::encodeUtf8(value, bytes);
        if (multiByte != nullptr && multiByteCount > 0) {
            if (produced + used > multiByteCount) return 0;
            std::memcpy(multiByte + produced, bytes, static_cast<size_t>(used));
        }
        produced += used;
    }
    return produced;
}

// Windows folds only A to Z in the "C" locale; ours always folds so, so
// "É" and "é" differ here as there, whatever the Linux locale would fold.
int _wcsicmp(const wchar_t* a, const wchar_t* b) {
    auto fold = [](wchar_t c) {
        auto u = static_cast<std::uint32_t>(c);
        return u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u;
    };
    for (;; ++a, ++b) {
        std::uint32_t ca = fold(*a);
        std::uint32_t cb = fold(*b);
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

MMRESULT timeEndPeriod(UINT) {
    platform::faults::hit("timeEndPeriod");
    return TIMERR_NOERROR;
}
