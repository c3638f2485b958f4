// The server's half of the WebSocket opening handshake: the answer that
// proves to the browser that this server read its key.
#pragma once

#include <string>
#include <string_view>

// Whether `key` is what a client must send: the base64 form of 16 bytes
// (22 characters of the alphabet and "==").
bool isWebSocketKey(std::string_view key);

// Sec-WebSocket-Accept for `key`: base64 of the SHA-1 of the key followed
// by the protocol's fixed GUID. Empty (with a line logged) when the system
// cannot hash.
std::string webSocketAccept(std::string_view key);
