// The web port over Winsock, in the Windows build under Wine: the page and
// the WebSocket handshake (with the system's SHA-1 and base64) answered on
// a real listener. The admission takes only the forwarder, so the script
// runs this program under the name adb.exe; under any other name the test
// has nothing to show and is skipped.
#include <gtest/gtest.h>

#include <string>

#include "link/listener.h"
#include "platform/winsock.h"
#include "web/web_door.h"

namespace {

bool runningAsForwarder() {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (n == 0 || n == MAX_PATH) return false;
    const wchar_t* slash = wcsrchr(path, L'\\');
    return isForwarderName(slash != nullptr ? slash + 1 : path);
}

int freePort() {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    int length = sizeof(address);
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    closesocket(s);
    return ntohs(address.sin_port);
}

SOCKET connectTo(int port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<unsigned short>(port));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

// Serves until the client's answer has come (the door closes the
// connection after it) or the stream is taken; what the client read.
std::string serveAndRead(WebDoor& door, SOCKET listener, int port, SOCKET client, SOCKET& stream) {
    std::string answer;
    for (int i = 0; i < 50; ++i) {
        const TabletPort tabletPort{listener, INVALID_SOCKET};
        if (door.serve(tabletPort, port, 100, false, stream) == WebDoor::Outcome::Stream) break;
        fd_set readSet;
        FD_ZERO(&readSet);
        FD_SET(client, &readSet);
        timeval noWait{0, 0};
        if (select(0, &readSet, nullptr, nullptr, &noWait) <= 0) continue;
        char buffer[16384];
        const int n = recv(client, buffer, sizeof(buffer), 0);
        if (n <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    // The handshake's answer is all there is before frames.
    for (int i = 0; i < 20 && answer.find("\r\n\r\n") == std::string::npos; ++i) {
        char buffer[4096];
        const int n = recv(client, buffer, sizeof(buffer), 0);
        if (n <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    return answer;
}

TEST(WebDoorWindows, ThePageAndTheHandshakeAreAnsweredOverWinsock) {
    if (!runningAsForwarder()) GTEST_SKIP() << "run under the name adb.exe, which the admission takes";
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    const int port = freePort();
    SOCKET listener = openListener(port);
    ASSERT_NE(listener, INVALID_SOCKET);
    WebDoor door;

    SOCKET page = connectTo(port);
    ASSERT_NE(page, INVALID_SOCKET);
    const std::string get = "GET / HTTP/1.1\r\nHost: localhost:" + std::to_string(port) + "\r\n\r\n";
    ASSERT_EQ(send(page, get.data(), static_cast<int>(get.size()), 0), static_cast<int>(get.size()));
    SOCKET stream = INVALID_SOCKET;
    const std::string served = serveAndRead(door, listener, port, page, stream);
    closesocket(page);
    EXPECT_EQ(served.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << served.substr(0, 200);
    EXPECT_NE(served.find("<canvas"), std::string::npos);
    EXPECT_EQ(stream, INVALID_SOCKET);

    SOCKET socket = connectTo(port);
    ASSERT_NE(socket, INVALID_SOCKET);
    const std::string upgrade = "GET /stream HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
                                "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    ASSERT_EQ(send(socket, upgrade.data(), static_cast<int>(upgrade.size()), 0), static_cast<int>(upgrade.size()));
    const std::string answered = serveAndRead(door, listener, port, socket, stream);
    EXPECT_EQ(answered,
              "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n");
    EXPECT_NE(stream, INVALID_SOCKET);
    if (stream != INVALID_SOCKET) closesocket(stream);
    closesocket(socket);
    closesocket(listener);
    WSACleanup();
}

}  // namespace
