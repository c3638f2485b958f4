#include "web/http_request.h"

#include <cstring>

namespace {

// RFC 9110's tchar: what a method or a field name is made of.
bool isTokenChar(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool isToken(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (!isTokenChar(c)) return false;
    }
    return true;
}

// A field value holds visible characters, spaces and tabs, and (obsolete
// but legal) bytes from 0x80 up; no control character.
bool isFieldValue(std::string_view text) {
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\t') return false;
        if (u == 0x7F) return false;
    }
    return true;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

HeadResult bad(const char* why) { return HeadResult{HeadState::Bad, 0, why}; }

// The request target in origin form: a '/' and visible characters.
bool isOriginForm(std::string_view target) {
    if (target.empty() || target.front() != '/') return false;
    for (char c : target) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7F) return false;
    }
    return true;
}

const char* readRequestLine(std::string_view line, HttpRequest& request) {
    const std::size_t firstSpace = line.find(' ');
    if (firstSpace == std::string_view::npos) return "not an HTTP request";
    const std::size_t secondSpace = line.find(' ', firstSpace + 1);
    if (secondSpace == std::string_view::npos) return "not an HTTP request";
    const std::string_view method = line.substr(0, firstSpace);
    const std::string_view target = line.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    const std::string_view version = line.substr(secondSpace + 1);
    if (!isToken(method)) return "not an HTTP request";
    if (version.size() != 8 || version.substr(0, 7) != "HTTP/1." || (version[7] != '0' && version[7] != '1'))
        return "not HTTP/1.0 or HTTP/1.1";
    if (!isOriginForm(target)) return "a request target that is not a path";
    request.method = std::string(method);
    request.path = std::string(target.substr(0, target.find('?')));
    request.minorVersion = version[7] - '0';
    return nullptr;
}

// Keeps the fields the program reads; a second copy of one of them is
// refused, since which one counts would be a guess.
const char* readField(std::string_view name, std::string_view value, HttpRequest& request) {
    struct Kept {
        const char* name;
        std::string HttpRequest::*text;
        bool* seen;
    };
    bool upgradeSeen = !request.upgrade.empty();
    bool connectionSeen = !request.connection.empty();
    const Kept kept[] = {
        {"host", &HttpRequest::host, &request.hasHost},
        {"origin", &HttpRequest::origin, &request.hasOrigin},
        {"upgrade", &HttpRequest::upgrade, &upgradeSeen},
        {"connection", &HttpRequest::connection, &connectionSeen},
        {"sec-websocket-key", &HttpRequest::webSocketKey, &request.hasKey},
        {"sec-websocket-version", &HttpRequest::webSocketVersion, &request.hasVersion},
    };
    for (const Kept& k : kept) {
        if (!equalsIgnoringCase(name, k.name)) continue;
        if (*k.seen) return "a repeated header field";
        request.*k.text = std::string(value);
        *k.seen = true;
        return nullptr;
    }
    return nullptr;
}

}  // namespace

bool hasToken(std::string_view list, std::string_view token) {
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        if (equalsIgnoringCase(trimmed(list.substr(0, comma)), token)) return true;
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

// A head is lines ended by CR LF, the request line first, and an empty line
// last. Bare LF, folded lines and white space before a field's colon are
// refused: they are where two readers of one request disagree.
HeadResult parseRequestHead(std::string_view bytes, HttpRequest& request) {
    const std::size_t end = bytes.find("\r\n\r\n");
    if (end == std::string_view::npos) {
        if (bytes.size() >= kMaxRequestHead) return bad("a request head over 8 KiB");
        // Whatever has come must still be able to start a request, so that
        // a peer speaking something else (TLS, the raw stream's reader)
        // hears so at once rather than when 8 KiB or the wait are over.
        const std::string_view method = bytes.substr(0, bytes.find(' '));
        for (char c : method) {
            if (!isTokenChar(c)) return bad("not an HTTP request");
        }
        return HeadResult{};
    }
    const std::size_t length = end + 4;
    if (length > kMaxRequestHead) return bad("a request head over 8 KiB");
    request = HttpRequest{};

    std::string_view head = bytes.substr(0, end + 2);
    bool first = true;
    while (!head.empty()) {
        const std::size_t crlf = head.find("\r\n");
        const std::string_view line = head.substr(0, crlf);
        head.remove_prefix(crlf + 2);
        if (line.find('\r') != std::string_view::npos || line.find('\n') != std::string_view::npos)
            return bad(first ? "not an HTTP request" : "a line not ended by CR LF");
        if (first) {
            if (const char* why = readRequestLine(line, request)) return bad(why);
            first = false;
            continue;
        }
        if (line.empty()) return bad("a malformed header line");
        if (line.front() == ' ' || line.front() == '\t') return bad("a folded header line");
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || !isToken(line.substr(0, colon))) return bad("a malformed header line");
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (!isFieldValue(value)) return bad("a control character in a header field");
        if (const char* why = readField(line.substr(0, colon), value, request)) return bad(why);
    }
    // HTTP/1.1 makes Host mandatory, and it is what the browser's origin is
    // checked against.
    if (request.minorVersion == 1 && !request.hasHost) return bad("no Host header");
    return HeadResult{HeadState::Complete, length, nullptr};
}
