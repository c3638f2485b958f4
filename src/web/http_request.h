// One HTTP/1.1 request head as the tablet's browser sends it, read strictly:
// only what a browser sends for a page, an icon or a WebSocket is accepted,
// and everything else is a bad request rather than a guess.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A request head longer than this (request line, header lines and the empty
// line) is refused: no browser sends one, and the program keeps no more of
// any connection.
constexpr std::size_t kMaxRequestHead = 8 * 1024;

struct HttpRequest {
    std::string method;
    std::string path;      // the target up to any '?'
    int minorVersion = 1;  // HTTP/1.x
    // The header fields the program reads; repeated ones are refused.
    std::string host;
    std::string origin;
    std::string upgrade;
    std::string connection;
    std::string webSocketKey;
    std::string webSocketVersion;
    bool hasHost = false;
    bool hasOrigin = false;
    bool hasKey = false;
    bool hasVersion = false;
};

enum class HeadState { Incomplete, Complete, Bad };

struct HeadResult {
    HeadState state = HeadState::Incomplete;
    // Bytes of `bytes` that the head takes, with its empty line (Complete).
    std::size_t length = 0;
    // What is wrong, for the log line (Bad).
    const char* why = nullptr;
};

// Reads the head at the start of `bytes` into `request`. Incomplete while
// no empty line has come and the bytes are within kMaxRequestHead.
HeadResult parseRequestHead(std::string_view bytes, HttpRequest& request);

// Whether the comma-separated token list `list` holds `token`, without
// regard to case (Connection: keep-alive, Upgrade).
bool hasToken(std::string_view list, std::string_view token);
