// What the program answers one HTTP request with, and the bytes of each
// answer.
#pragma once

#include <string>

#include "web/http_request.h"

struct WebAnswer {
    enum Kind {
        Page,        // 200 with the tablet's page
        NotFound,    // 404: the icon, and any other path
        NotAllowed,  // 405: a method other than GET
        Forbidden,   // 403: a request not addressed to this machine, or
                     // a WebSocket from another site's page
        Bad,         // 400: a WebSocket handshake that is wrong
        Stream,      // 101: the WebSocket of the stream
    };
    Kind kind = NotFound;
    const char* why = nullptr;  // for the log line of Forbidden and Bad
    std::string accept;         // Sec-WebSocket-Accept of a Stream
};

// Decides the answer to a well-formed request head.
WebAnswer answerFor(const HttpRequest& request);

// The bytes of an answer. Every answer but the 101 closes the connection.
std::string responseFor(const WebAnswer& answer);
// 400 for a head that is not HTTP, too long or malformed.
std::string badRequestResponse();
// 503 for the stream while another tablet is served.
std::string busyResponse();
