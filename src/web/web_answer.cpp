#include "web/web_answer.h"

#include "web/handshake.h"
#include "web/page.h"

namespace {

// The page is reached as the tablet's own localhost (through the
// forwarder's reverse forward). A Host naming anything else is a page of
// some other site whose name was made to point here (DNS rebinding), so
// it gets nothing.
bool isLocalHost(const std::string& host) {
    std::string name = host;
    const std::size_t colon = host.rfind(':');
    if (colon != std::string::npos && host.find(']', colon) == std::string::npos) {
        const std::string port = host.substr(colon + 1);
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
        name = host.substr(0, colon);
    }
    for (const char* local : {"localhost", "127.0.0.1", "[::1]"}) {
        if (name.size() != std::char_traits<char>::length(local)) continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size(); ++i) {
            char c = name[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != local[i]) same = false;
        }
        if (same) return true;
    }
    return false;
}

std::string plain(const char* status, const char* text, const char* extra = "") {
    const std::string body = std::string(text) + "\n";
    return std::string("HTTP/1.1 ") + status +
           "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nCache-Control: no-store\r\n" + extra + "Connection: close\r\n\r\n" + body;
}

}  // namespace

WebAnswer answerFor(const HttpRequest& request) {
    WebAnswer answer;
    if (request.hasHost && !isLocalHost(request.host)) {
        answer.kind = WebAnswer::Forbidden;
        answer.why = "a request for another host than localhost";
        return answer;
    }
    if (request.method != "GET") {
        answer.kind = WebAnswer::NotAllowed;
        return answer;
    }
    if (request.path == "/" || request.path == "/index.html") {
        answer.kind = WebAnswer::Page;
        return answer;
    }
    if (request.path != "/stream") {
        answer.kind = WebAnswer::NotFound;
        return answer;
    }

    answer.kind = WebAnswer::Bad;
    if (request.minorVersion != 1 || !request.hasHost) {
        answer.why = "a WebSocket handshake that is not HTTP/1.1 with a Host";
    } else if (!hasToken(request.upgrade, "websocket")) {
        answer.why = "a stream request without Upgrade: websocket";
    } else if (!hasToken(request.connection, "upgrade")) {
        answer.why = "a stream request without Connection: Upgrade";
    } else if (!request.hasVersion || request.webSocketVersion != "13") {
        answer.why = "a WebSocket version other than 13";
    } else if (!request.hasKey || !isWebSocketKey(request.webSocketKey)) {
        answer.why = "a missing or malformed Sec-WebSocket-Key";
    } else if (request.hasOrigin && request.origin != "http://" + request.host) {
        // A browser names the page that opens a WebSocket; only our own
        // page may read the screen, not one of another site that the
        // tablet's browser has open.
        answer.kind = WebAnswer::Forbidden;
        answer.why = "a WebSocket opened by a page of another site";
    } else {
        answer.accept = webSocketAccept(request.webSocketKey);
        if (answer.accept.empty()) {
            answer.why = "a WebSocket key that could not be hashed";
        } else {
            answer.kind = WebAnswer::Stream;
            answer.why = nullptr;
        }
    }
    return answer;
}

std::string responseFor(const WebAnswer& answer) {
    switch (answer.kind) {
        case WebAnswer::Page: {
            std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                               std::to_string(kPageSize) + "\r\nContent-Security-Policy: " + kPagePolicy +
                               "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n"
                               "Referrer-Policy: no-referrer\r\nConnection: close\r\n\r\n";
            head.append(reinterpret_cast<const char*>(kPage), kPageSize);
            return head;
        }
        case WebAnswer::NotFound: return plain("404 Not Found", "Not found.");
        case WebAnswer::NotAllowed:
            return plain("405 Method Not Allowed", "Only GET is served here.", "Allow: GET\r\n");
        case WebAnswer::Forbidden: return plain("403 Forbidden", "Forbidden.");
        case WebAnswer::Bad:
            // A client that asked for another version learns the one spoken.
            return plain("400 Bad Request", "Bad request.", "Sec-WebSocket-Version: 13\r\n");
        case WebAnswer::Stream:
            return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                   "Sec-WebSocket-Accept: " +
                   answer.accept + "\r\n\r\n";
    }
    return plain("500 Internal Server Error", "Internal error.");
}

std::string badRequestResponse() { return plain("400 Bad Request", "Bad request."); }

std::string busyResponse() {
    return plain("503 Service Unavailable", "Another tablet is being served.", "Retry-After: 1\r\n");
}
