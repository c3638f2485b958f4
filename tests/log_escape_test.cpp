// Outside text in log lines: whatever a name holds, one log call is one
// line.
#include <gtest/gtest.h>

#include "app/log.h"

namespace {

TEST(LogText, ControlCharactersAreEscapedAndTheRestKept) {
    struct Case {
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {"adb.exe", "adb.exe"},
        {"", ""},
        // Backslashes stay: Windows device names are made of them.
        {"\\\\.\\DISPLAY1", "\\\\.\\DISPLAY1"},
        {"adb\ntablet connected", "adb\\ntablet connected"},
        {"a\r\nb\tc", "a\\r\\nb\\tc"},
        {"\x1b[2Jred", "\\x1b[2Jred"},
        {"\x7f\x01\x1f", "\\x7f\\x01\\x1f"},
        // Non-ASCII names pass unchanged.
        {"\xC3\x9C"
         "ber \xE2\x82\xAC \xF0\x9F\x98\x80",
         "\xC3\x9C"
         "ber \xE2\x82\xAC \xF0\x9F\x98\x80"},
        // C1 controls (NEL among them) and the Unicode line separators end
        // lines for some readers.
        {"a\xC2\x85"
         "b\xC2\x9B"
         "c",
         "a\\x85b\\x9bc"},
        {"a\xE2\x80\xA8"
         "b\xE2\x80\xA9",
         "a\\u2028b\\u2029"},
        // Bytes that are no UTF-8: stray, cut short, overlong, a surrogate.
        {"a\x85"
         "b",
         "a\\x85b"},
        {"cut\xE2\x82", "cut\\xe2\\x82"},
        {"\xC0\x8A", "\\xc0\\x8a"},
        {"\xED\xA0\x80", "\\xed\\xa0\\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(escapeControls(c.text), c.shown);
    }
}

TEST(LogText, WideTextIsEscapedAlike) {
    struct Case {
        const wchar_t* text;
        const wchar_t* shown;
    };
    const Case cases[] = {
        {L"DISPLAY1", L"DISPLAY1"},
        {L"\\\\.\\DISPLAY1", L"\\\\.\\DISPLAY1"},
        {L"adb\nready: waiting", L"adb\\nready: waiting"},
        {L"\x1b]0;title\x07", L"\\x1b]0;title\\x07"},
        {L"\u00DCber \u20AC \x85\x2028", L"\u00DCber \u20AC \\x85\\u2028"},
        {L"\U0001F600", L"\U0001F600"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(escapeControls(c.text), c.shown);
    }
    // Values that are no character print as their number.
    if (sizeof(wchar_t) == 4) {
        const wchar_t lone[] = {L'a', static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000), L'\0'};
        EXPECT_EQ(escapeControls(lone), L"a\\ud800\\U00110000");
    }
}

}  // namespace
