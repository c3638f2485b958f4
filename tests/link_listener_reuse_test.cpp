// The next process's listener on the port of a connection that just
// ended, in both builds (on Windows under Wine, as far as its sockets are
// Windows'): whichever end closed first, and even while that connection
// still lives, the port can be listened on again at once.
#include <gtest/gtest.h>

#include "link/listener.h"
#include "platform/winsock.h"

#ifndef _WIN32
#include <sys/socket.h>
#endif

namespace {

// The program never connects, so our layer has no connect; the tablet's
// end uses the system's own call.
bool connectTo(SOCKET s, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<unsigned short>(port));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
#ifdef _WIN32
    return connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
#else
    return ::connect(static_cast<int>(s), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
#endif
}

// A port that nothing listens on just now.
int freePort() {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
#ifdef _WIN32
    int length = sizeof(address);
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
#else
    socklen_t length = sizeof(address);
    ::getsockname(static_cast<int>(s), reinterpret_cast<sockaddr*>(&address), &length);
#endif
    closesocket(s);
    return ntohs(address.sin_port);
}

void closeWithReset(SOCKET s) {
    linger hard{};
    hard.l_onoff = 1;
    hard.l_linger = 0;
    setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof(hard));
    closesocket(s);
}

// How a connection ends. The sender's end closing first leaves the port
// in TIME_WAIT (or FIN_WAIT_2 while the tablet keeps its end open).
struct Ending {
    const char* what;
    bool senderFirst;
    bool tabletCloses;
    bool senderResets;
};

const Ending kEndings[] = {
    {"the tablet left", false, true, false},
    {"the sender gave the tablet up or asked for another encoder", true, true, false},
    {"the sender ended while the tablet keeps its end", true, false, false},
    {"the sender was killed with bytes unread", true, true, true},
};

TEST(ListenerReuse, PortListensAgainAtOnceAfterEveryEnding) {
    WSADATA data;
    ASSERT_EQ(WSAStartup(0x0202, &data), 0);
    for (const Ending& e : kEndings) {
        SCOPED_TRACE(e.what);
        const int port = freePort();
        SOCKET listener = openListener(port);
        ASSERT_NE(listener, INVALID_SOCKET);
        SOCKET tablet = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        ASSERT_TRUE(connectTo(tablet, port));
        SOCKET sender = accept(listener, nullptr, nullptr);
        ASSERT_NE(sender, INVALID_SOCKET);
        // Admission closes the listener before the stream begins.
        closesocket(listener);
        const char bytes[] = "picture";
        ASSERT_EQ(send(sender, bytes, 7, 0), 7);
        if (e.senderResets) {
            ASSERT_EQ(send(tablet, bytes, 7, 0), 7);
        }

        SOCKET& first = e.senderFirst ? sender : tablet;
        SOCKET& second = e.senderFirst ? tablet : sender;
        if (e.senderResets)
            closeWithReset(first);
        else
            closesocket(first);
        first = INVALID_SOCKET;
        if (e.tabletCloses) {
            char buffer[16];
            while (recv(second, buffer, static_cast<int>(sizeof(buffer)), 0) > 0) {
            }
            closesocket(second);
            second = INVALID_SOCKET;
        }

        SOCKET next = openListener(port);
        EXPECT_NE(next, INVALID_SOCKET);
        if (next != INVALID_SOCKET) closesocket(next);
        if (tablet != INVALID_SOCKET) closesocket(tablet);
    }
}

}  // namespace
