// Acquire-and-copy cost of the X duplication at 1920 × 1080.
//
// For each round an X client changes the screen (the whole of it, or a
// 200 × 50 rectangle) and waits until the server has drawn it; then the
// timed part runs: AcquireNextFrame (which brings the changed part into the
// duplication's frame) and ReleaseFrame, and separately CopyResource into
// the desktop texture as the streaming loop does. Beside each round,
// memcpy of the bytes that changed, timed under the same load, is the
// yardstick.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/sender.h"
#include "x_server.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kRounds = 150;

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Figures {
    double acquireMs;  // AcquireNextFrame + ReleaseFrame
    double totalMs;    // the same plus CopyResource into the desktop texture
    double memcpyMs;   // memcpy of the changed bytes, timed in the same round
};

Figures measure(Sender& sender, XClient& client, int width, int height) {
    std::size_t bytes = static_cast<std::size_t>(width) * height * 4;
    std::vector<unsigned char> from(bytes, 1);
    std::vector<unsigned char> to(bytes, 0);
    std::vector<double> acquire;
    std::vector<double> total;
    std::vector<double> copy;
    for (int round = 0; round < kRounds; ++round) {
        int x = width == kWidth ? 0 : 100 + (round % 7) * 10;
        int y = height == kHeight ? 0 : 100;
        client.fill(x, y, width, height, (round & 1) != 0 ? 0x204080 : 0x804020);
        Clock::time_point start = Clock::now();
        DXGI_OUTDUPL_FRAME_INFO info{};
        CP<IDXGIResource> resource;
        if (FAILED(sender.duplication->AcquireNextFrame(1000, &info, resource.put()))) continue;
        double acquired = msSince(start);
        CP<ID3D11Texture2D> frame;
        resource->QueryInterface(IID_ID3D11Texture2D, frame.putVoid());
        Clock::time_point copyStart = Clock::now();
        sender.d3dContext->CopyResource(sender.desktopTexture.get(), frame.get());
        double copied = msSince(copyStart);
        Clock::time_point releaseStart = Clock::now();
        sender.duplication->ReleaseFrame();
        double released = msSince(releaseStart);
        acquire.push_back(acquired + released);
        total.push_back(acquired + copied + released);

        std::size_t mark = static_cast<std::size_t>(round) % bytes;
        from[mark] = static_cast<unsigned char>(round);
        Clock::time_point memcpyStart = Clock::now();
        std::memcpy(to.data(), from.data(), bytes);
        copy.push_back(msSince(memcpyStart));
        if (to[mark] != from[mark]) std::puts("memcpy lost a byte");
    }
    return Figures{median(acquire), median(total), median(copy)};
}

// One request answered by the server: the floor under any acquisition that
// has to fetch pixels.
double roundTripMs(XClient& client) {
    std::vector<double> times;
    for (int round = 0; round < kRounds; ++round) {
        Clock::time_point start = Clock::now();
        client.sync();
        times.push_back(msSince(start));
    }
    return median(times);
}

}  // namespace

int main() {
    auto server = XServer::xvfb(kWidth, kHeight);
    if (!server) {
        std::fprintf(stderr, "no Xvfb: %s\n", XServer::missing().c_str());
        return 1;
    }
    server->becomeDisplay();
    XClient client(server->display());
    client.movePointer(5, 5);
    Sender sender;
    sender.options.device = L"screen";
    if (!sender.initCapture()) return 1;
    DXGI_OUTDUPL_FRAME_INFO info{};
    CP<IDXGIResource> first;
    if (SUCCEEDED(sender.duplication->AcquireNextFrame(1000, &info, first.put()))) sender.duplication->ReleaseFrame();
    first.reset();

    Figures small = measure(sender, client, 200, 50);
    Figures full = measure(sender, client, kWidth, kHeight);
    double roundTrip = roundTripMs(client);

    std::printf("capture at %dx%d, median of %d rounds\n", kWidth, kHeight, kRounds);
    std::printf("  full-screen change: acquire %.3f ms, with CopyResource %.3f ms; memcpy of the frame %.3f ms\n",
                full.acquireMs, full.totalMs, full.memcpyMs);
    std::printf("  200x50 change:      acquire %.3f ms, with CopyResource %.3f ms; memcpy of 200x50 %.4f ms\n",
                small.acquireMs, small.totalMs, small.memcpyMs);
    std::printf("  one X round trip: %.3f ms\n", roundTrip);
    std::printf("  small / full, acquire and copy: %.3f (goal < 0.1); acquire alone: %.3f\n",
                small.totalMs / full.totalMs, small.acquireMs / full.acquireMs);
    std::printf("  full acquire and copy / memcpy of the frame: %.2f (goal < 3); acquire alone: %.2f\n",
                full.totalMs / full.memcpyMs, full.acquireMs / full.memcpyMs);
    return 0;
}
