// Ctrl+C, Ctrl+Break, a closed console window, logging off and shutting
// down on Windows: each console event, raised through the handler the
// program installs as Windows calls it (on a thread of its own), ends the
// wait for the tablet at once with the request set, as SIGINT and SIGTERM
// do on Linux; the program then ends with exit code 0. Each event in a
// process of its own, since a request is never taken back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "app/sender.h"
#include "app/stop_request.h"
#include "link/listener.h"
#include "platform/winsock.h"

namespace {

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

// Waits for the tablet as Sender::run does, with `event` raised 200 ms in;
// exits with 0 when the wait ended within a second with the request set.
[[noreturn]] void waitThroughEvent(DWORD event) {
    WSADATA data;
    WSAStartup(0x0202, &data);
    watchStopRequests();
    Sender sender;
    TabletPort port;
    if (openTabletPort(freePort(), port) != PortOpening::Listening) std::_Exit(3);
    std::thread([event] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        consoleStop(event);
    }).detach();
    const auto start = std::chrono::steady_clock::now();
    const bool admitted = acceptTablet(sender, port);
    const auto waited = std::chrono::steady_clock::now() - start;
    std::fprintf(stderr, "stopped before a tablet came\n");
    std::fflush(stderr);
    std::_Exit(!admitted && stopRequested() && waited < std::chrono::seconds(1) ? 0 : 1);
}

struct Event {
    const char* name;
    DWORD event;
};

TEST(ConsoleStop, EveryConsoleEventEndsTheWaitForTheTablet) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Event events[] = {{"Ctrl+C", CTRL_C_EVENT},
                            {"Ctrl+Break", CTRL_BREAK_EVENT},
                            {"console closed", CTRL_CLOSE_EVENT},
                            {"logging off", CTRL_LOGOFF_EVENT},
                            {"shutting down", CTRL_SHUTDOWN_EVENT}};
    for (const Event& e : events) {
        SCOPED_TRACE(e.name);
        EXPECT_EXIT(waitThroughEvent(e.event), ::testing::ExitedWithCode(0), "stopped before a tablet came");
    }
}

TEST(ConsoleStop, AnEventThatEndsTheProcessLeavesTheMainThreadTimeToExit) {
    // Windows ends the process as soon as the handler returns for these:
    // it must not return before the main thread is through its exit path.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const auto start = std::chrono::steady_clock::now();
            consoleStop(CTRL_CLOSE_EVENT);
            const auto held = std::chrono::steady_clock::now() - start;
            std::_Exit(held >= std::chrono::seconds(3) && held < std::chrono::seconds(5) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            const auto start = std::chrono::steady_clock::now();
            consoleStop(CTRL_BREAK_EVENT);
            std::_Exit(std::chrono::steady_clock::now() - start < std::chrono::seconds(1) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
