// Outside text made safe for a log line.
#include <cstdint>
#include <cstdio>
#include <string>

#include "text/escape_controls.h"

namespace {

// Characters that end a line for some reader or that a terminal acts on:
// the C0 and C1 controls with DEL (U+0085 is a line end to many readers),
// the Unicode line and paragraph separators, and whatever is no character
// at all (a lone surrogate, a value beyond U+10FFFF).
bool needsEscape(std::uint32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || (c >= 0xD800 && c <= 0xDFFF) ||
           c > 0x10FFFF;
}

// The escape of `c`, for example "\n", "\x1b", "\u2028".
template <typename Char>
void appendEscape(std::basic_string<Char>& out, std::uint32_t c) {
    char text[16];
    switch (c) {
        case '\n': std::snprintf(text, sizeof(text), "\\n"); break;
        case '\r': std::snprintf(text, sizeof(text), "\\r"); break;
        case '\t': std::snprintf(text, sizeof(text), "\\t"); break;
        default:
            if (c <= 0xFF)
                std::snprintf(text, sizeof(text), "\\x%02x", static_cast<unsigned>(c));
            else if (c <= 0xFFFF)
                std::snprintf(text, sizeof(text), "\\u%04x", static_cast<unsigned>(c));
            else
                std::snprintf(text, sizeof(text), "\\U%08x", static_cast<unsigned>(c));
    }
    for (const char* p = text; *p != '\0'; ++p) out += static_cast<Char>(*p);
}

// Length of the well-formed UTF-8 sequence at `p` and its character, or 0
// when the bytes there are none (a stray continuation byte, a cut or
// overlong sequence, an encoded surrogate).
int decodeUtf8(const unsigned char* p, std::uint32_t& c) {
    const unsigned char lead = p[0];
    int length;
    std::uint32_t least;
    if (lead < 0x80) {
        c = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        least = 0x80;
        c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        least = 0x800;
        c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        least = 0x10000;
        c = lead & 0x07;
    } else {
        return 0;
    }
    for (int i = 1; i < length; ++i) {
        // A terminating zero is no continuation byte, so nothing is read
        // past the end of the text.
        if ((p[i] & 0xC0) != 0x80) return 0;
        c = (c << 6) | (p[i] & 0x3F);
    }
    if (c < least || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return 0;
    return length;
}

}  // namespace

std::string escapeControls(const char* text) {
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != '\0') {
        std::uint32_t c = 0;
        const int length = decodeUtf8(p, c);
        if (length == 0) {
            // A byte that is no UTF-8 is shown by its value: read as another
            // code page it could be a line end.
            appendEscape(out, *p);
            ++p;
        } else if (needsEscape(c)) {
            appendEscape(out, c);
            p += length;
        } else {
            out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(length));
            p += length;
        }
    }
    return out;
}

std::wstring escapeControls(const wchar_t* text) {
    std::wstring out;
    for (const wchar_t* p = text; *p != L'\0'; ++p) {
        const auto c = static_cast<std::uint32_t>(*p);
        // Where wide text is UTF-16, a surrogate pair is one character.
        if (sizeof(wchar_t) == 2 && c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            out += p[0];
            out += p[1];
            ++p;
        } else if (needsEscape(c)) {
            appendEscape(out, c);
        } else {
            out += *p;
        }
    }
    return out;
}
