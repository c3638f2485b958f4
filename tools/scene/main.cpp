// vym-scene: a small X client that keeps part of the screen moving, for the
// demo and the benchmark: an analogue and digital clock, a line of scrolling
// text and a bouncing rectangle, optionally with a time stamp the receiver
// reads back (see pixel_stamp.h). Only the areas that change are redrawn, as
// on a real desktop.
//
// With --whole it repaints all of the screen every frame instead, as a
// scrolled web page or a video would: a page of text-like bars scrolling up
// beside a gradient moving sideways, so that every macroblock changes from
// one picture to the next. With --heavy it puts one full-screen image a
// frame, as a video player or a photo viewer does: a picture of fine
// texture that moves sideways.
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../pixel_stamp/pixel_stamp.h"

namespace {

std::int64_t monotonicUs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

struct Settings {
    int fps = 60;
    bool still = false;
    bool stamp = false;
    bool whole = false;
    bool heavy = false;
    double seconds = 0;
};

class Painter {
public:
    Painter(xcb_connection_t* c, xcb_window_t w) : c_(c), w_(w) {
        gc_ = xcb_generate_id(c_);
        font_ = xcb_generate_id(c_);
        xcb_open_font(c_, font_, 5, "fixed");
        uint32_t values[2] = {0, font_};
        xcb_create_gc(c_, gc_, w_, XCB_GC_FOREGROUND | XCB_GC_FONT, values);
    }
    void fillMany(const std::vector<xcb_rectangle_t>& rects, uint32_t rgb) {
        colour(rgb);
        // One request carries at most 64 k words; 8 k rectangles stay well within.
        for (std::size_t i = 0; i < rects.size(); i += 8192)
            xcb_poly_fill_rectangle(c_, w_, gc_, static_cast<uint32_t>(std::min<std::size_t>(8192, rects.size() - i)),
                                    rects.data() + i);
    }
    // Rows of 32-bit pixels, in requests the server takes.
    void image(int y, int width, int height, const std::vector<uint32_t>& pixels) {
        const std::size_t most = static_cast<std::size_t>(xcb_get_maximum_request_length(c_)) * 4 - 64;
        const int band = std::max<int>(1, static_cast<int>(most / (static_cast<std::size_t>(width) * 4)));
        for (int top = 0; top < height; top += band) {
            const int rows = std::min(band, height - top);
            xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, w_, gc_, static_cast<uint16_t>(width),
                          static_cast<uint16_t>(rows), 0, static_cast<int16_t>(y + top), 0, 24,
                          static_cast<uint32_t>(rows * width * 4),
                          reinterpret_cast<const uint8_t*>(pixels.data() + static_cast<std::size_t>(top) * width));
        }
    }
    void colour(uint32_t rgb) { xcb_change_gc(c_, gc_, XCB_GC_FOREGROUND, &rgb); }
    void fill(int x, int y, int w, int h, uint32_t rgb) {
        colour(rgb);
        xcb_rectangle_t r{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(w),
                          static_cast<uint16_t>(h)};
        xcb_poly_fill_rectangle(c_, w_, gc_, 1, &r);
    }
    void line(int x0, int y0, int x1, int y1, int width, uint32_t rgb) {
        uint32_t values[2] = {rgb, static_cast<uint32_t>(width)};
        xcb_change_gc(c_, gc_, XCB_GC_FOREGROUND | XCB_GC_LINE_WIDTH, values);
        xcb_segment_t s{static_cast<int16_t>(x0), static_cast<int16_t>(y0), static_cast<int16_t>(x1),
                        static_cast<int16_t>(y1)};
        xcb_poly_segment(c_, w_, gc_, 1, &s);
    }
    void circle(int cx, int cy, int r, uint32_t rgb) {
        uint32_t values[2] = {rgb, 3};
        xcb_change_gc(c_, gc_, XCB_GC_FOREGROUND | XCB_GC_LINE_WIDTH, values);
        xcb_arc_t a{static_cast<int16_t>(cx - r),
                    static_cast<int16_t>(cy - r),
                    static_cast<uint16_t>(2 * r),
                    static_cast<uint16_t>(2 * r),
                    0,
                    360 * 64};
        xcb_poly_arc(c_, w_, gc_, 1, &a);
    }
    void text(int x, int y, const std::string& s, uint32_t rgb, uint32_t background) {
        uint32_t values[2] = {rgb, background};
        xcb_change_gc(c_, gc_, XCB_GC_FOREGROUND | XCB_GC_BACKGROUND, values);
        xcb_image_text_8(c_, static_cast<uint8_t>(s.size()), w_, gc_, static_cast<int16_t>(x), static_cast<int16_t>(y),
                         s.c_str());
    }

private:
    xcb_connection_t* c_;
    xcb_window_t w_;
    xcb_gcontext_t gc_ = 0;
    xcb_font_t font_ = 0;
};

constexpr uint32_t kBackground = 0x203048;
constexpr uint32_t kPanel = 0xE8E8E8;

struct Scene {
    int width = 0;
    int height = 0;
    double rectX = 100, rectY = 150, dx = 7, dy = 5;
    int lastRectX = 0, lastRectY = 0;
    bool rectDrawn = false;  // the rectangle may stand partly off screen, at negative x
    int scroll = 0;
    int gradientShift = 0;
    std::vector<xcb_rectangle_t> bars;  // scratch for the whole-screen frame
    std::vector<uint32_t> texture;      // the heavy frame's picture, wider than the screen
    std::vector<uint32_t> frame;        // and the part of it a frame shows
};

void drawStamp(Painter& p, int x0, int y0, std::int64_t nowUs) {
    std::uint64_t bits = pixelstamp::encode(static_cast<std::uint64_t>(nowUs));
    p.fill(x0, y0, pixelstamp::kWidth, pixelstamp::kHeight, 0x000000);
    for (int i = 0; i < pixelstamp::kBits; ++i)
        if ((bits >> (pixelstamp::kBits - 1 - i)) & 1)
            p.fill(x0 + i * pixelstamp::kBlock, y0, pixelstamp::kBlock, pixelstamp::kBlock, 0xFFFFFF);
}

// The frame's time goes into the bottom-right corner before anything else
// of the frame is drawn.
void drawFirstStamp(Painter& p, const Scene& s, std::int64_t nowUs) {
    drawStamp(p, s.width - pixelstamp::kWidth, s.height - pixelstamp::kHeight, nowUs);
}

void drawStatic(Painter& p, const Scene& s) {
    p.fill(0, 0, s.width, s.height, kBackground);
    // The panel lies below the rectangle's course, so it is never erased.
    p.fill(40, s.height - 260, s.width / 2, 100, kPanel);
    p.text(60, s.height - 220, "vym demo scene: a clock, scrolling text and a moving rectangle", 0x000000, kPanel);
    p.text(60, s.height - 190, "Everything else on this screen stays still.", 0x000000, kPanel);
}

void drawFrame(Painter& p, Scene& s, bool stamp, std::int64_t nowUs) {
    if (stamp) drawFirstStamp(p, s, nowUs);
    // Bouncing rectangle.
    const int rw = 220, rh = 140;
    if (s.rectDrawn) p.fill(s.lastRectX, s.lastRectY, rw, rh, kBackground);
    s.rectX += s.dx;
    s.rectY += s.dy;
    if (s.rectX < 0 || s.rectX + rw > s.width - 300) s.dx = -s.dx;
    if (s.rectY < 40 || s.rectY + rh > s.height - 280) s.dy = -s.dy;
    int x = static_cast<int>(s.rectX), y = static_cast<int>(s.rectY);
    p.fill(x, y, rw, rh, 0xF08020);
    p.fill(x + 20, y + 20, rw - 40, rh - 40, 0x30C060);
    s.lastRectX = x;
    s.lastRectY = y;
    s.rectDrawn = true;

    // Clock: analogue face and digital time of day.
    const int r = 110, cx = s.width - 180, cy = 200;
    p.fill(cx - r - 4, cy - r - 4, 2 * r + 8, 2 * r + 40, kBackground);
    p.circle(cx, cy, r, 0xFFFFFF);
    timespec real{};
    clock_gettime(CLOCK_REALTIME, &real);
    struct tm local {};
    localtime_r(&real.tv_sec, &local);
    double secs = local.tm_sec + real.tv_nsec / 1e9;
    double mins = local.tm_min + secs / 60.0;
    double hours = (local.tm_hour % 12) + mins / 60.0;
    auto hand = [&](double turns, int length, int width, uint32_t colour) {
        double a = turns * 2 * M_PI;
        p.line(cx, cy, cx + static_cast<int>(length * std::sin(a)), cy - static_cast<int>(length * std::cos(a)), width,
               colour);
    };
    hand(hours / 12.0, 60, 6, 0xFFFFFF);
    hand(mins / 60.0, 90, 4, 0xFFFFFF);
    hand(secs / 60.0, 100, 2, 0xFF4040);
    char digital[32];
    std::snprintf(digital, sizeof(digital), "%02d:%02d:%06.3f", local.tm_hour, local.tm_min, secs);
    p.text(cx - 36, cy + r + 24, digital, 0xFFFFFF, kBackground);

    // Scrolling text band.
    const int bandY = s.height - 100;
    p.fill(0, bandY - 16, s.width, 24, 0x101010);
    const std::string message = "+++ live from the PC: this line scrolls by four pixels every frame +++   ";
    int textWidth = static_cast<int>(message.size()) * 6;
    s.scroll = (s.scroll + 4) % textWidth;
    for (int tx = -s.scroll; tx < s.width; tx += textWidth) p.text(tx, bandY, message, 0xFFFF60, 0x101010);

    if (stamp) drawStamp(p, 0, 0, nowUs);
}

// A small hash, so that each line of the page keeps its own word lengths as
// it scrolls.
std::uint32_t mix(std::uint32_t v) {
    v ^= v >> 16;
    v *= 0x7feb352dU;
    v ^= v >> 15;
    v *= 0x846ca68bU;
    return v ^ (v >> 16);
}

// The whole screen changes: the left two thirds are a page whose lines of
// word-like bars scroll up by three pixels a frame, the right third a
// gradient of narrow stripes that moves left by five pixels a frame.
void drawWholeFrame(Painter& p, Scene& s, bool stamp, std::int64_t nowUs) {
    if (stamp) drawFirstStamp(p, s, nowUs);
    const int pageWidth = s.width * 2 / 3;
    const int lineHeight = 24, barHeight = 11, margin = 32;
    // With stamps the bottom rows are theirs: everything else changes.
    const int height = stamp ? s.height - pixelstamp::kHeight : s.height;
    s.scroll += 3;
    p.fill(0, 0, pageWidth, height, 0xF6F6F2);
    s.bars.clear();
    const int firstLine = s.scroll / lineHeight;
    for (int line = firstLine; (line - firstLine) * lineHeight <= s.height + lineHeight; ++line) {
        const int y = line * lineHeight - s.scroll + (lineHeight - barHeight) / 2;
        if (y + barHeight > height) break;
        std::uint32_t h = mix(static_cast<std::uint32_t>(line));
        // Every seventh line is a paragraph break.
        if (h % 7 == 0) continue;
        const int end = pageWidth - margin - static_cast<int>(h % 5 == 0 ? (h >> 8) % (pageWidth / 2) : 0);
        for (int x = margin, word = 0; x < end; ++word) {
            int w = 12 + static_cast<int>(mix(h + static_cast<std::uint32_t>(word)) % 70);
            w = std::min(w, end - x);
            s.bars.push_back(xcb_rectangle_t{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(w),
                                             static_cast<uint16_t>(barHeight)});
            x += w + 7;
        }
    }
    p.fillMany(s.bars, 0x303438);

    const int stripe = 8;
    s.gradientShift = (s.gradientShift + 5) % (stripe * 256);
    for (int x = pageWidth - (s.gradientShift % stripe); x < s.width; x += stripe) {
        const double t = (x + s.gradientShift) / 300.0;
        auto channel = [&](double phase) { return static_cast<uint32_t>(128 + 100 * std::sin(t + phase)) & 0xFF; };
        const int left = std::max(x, pageWidth);
        p.fill(left, 0, x + stripe - left, height, channel(0) << 16 | channel(2.1) << 8 | channel(4.2));
    }
    if (stamp) drawStamp(p, 0, 0, nowUs);
}

constexpr int kTextureMargin = 512;

// A full-screen image a frame: the texture, moved left by 7 pixels a frame.
void drawHeavyFrame(Painter& p, Scene& s, bool stamp, std::int64_t nowUs) {
    if (stamp) drawFirstStamp(p, s, nowUs);
    const int width = s.width + kTextureMargin;
    const int height = stamp ? s.height - pixelstamp::kHeight : s.height;
    if (s.texture.empty()) {
        s.texture.resize(static_cast<std::size_t>(width) * s.height);
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < width; ++x) {
                const std::uint32_t v =
                    mix(static_cast<std::uint32_t>(x / 3) * 7919u + static_cast<std::uint32_t>(y / 3));
                const double wave = 90 + 70 * std::sin(x * 0.011) * std::cos(y * 0.013);
                const auto channel = [&](int shift) {
                    return static_cast<uint32_t>(
                        std::clamp(wave + static_cast<int>((v >> shift) & 0x3F) - 32, 0.0, 255.0));
                };
                s.texture[static_cast<std::size_t>(y) * width + x] = channel(0) << 16 | channel(8) << 8 | channel(16);
            }
        s.frame.resize(static_cast<std::size_t>(s.width) * s.height);
    }
    s.gradientShift = (s.gradientShift + 7) % kTextureMargin;
    for (int y = 0; y < height; ++y)
        std::memcpy(s.frame.data() + static_cast<std::size_t>(y) * s.width,
                    s.texture.data() + static_cast<std::size_t>(y) * width + s.gradientShift,
                    static_cast<std::size_t>(s.width) * 4);
    p.image(0, s.width, height, s.frame);
    if (stamp) drawStamp(p, 0, 0, nowUs);
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--fps" && i + 1 < argc)
            settings.fps = std::atoi(argv[++i]);
        else if (a == "--seconds" && i + 1 < argc)
            settings.seconds = std::atof(argv[++i]);
        else if (a == "--still")
            settings.still = true;
        else if (a == "--stamp")
            settings.stamp = true;
        else if (a == "--whole")
            settings.whole = true;
        else if (a == "--heavy")
            settings.heavy = true;
        else {
            std::fprintf(stderr, "usage: vym-scene [--fps N] [--seconds S] [--still] [--stamp] [--whole | --heavy]\n");
            return 2;
        }
    }
    if (settings.fps < 1) settings.fps = 1;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0) {
        std::fprintf(stderr, "vym-scene: cannot open the display\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    Scene scene;
    scene.width = screen->width_in_pixels;
    scene.height = screen->height_in_pixels;
    xcb_window_t window = xcb_generate_id(c);
    // Override-redirect: no window manager moves or decorates it.
    uint32_t values[2] = {kBackground, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, static_cast<uint16_t>(scene.width),
                      static_cast<uint16_t>(scene.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, window);
    Painter painter(c, window);
    if (!settings.whole && !settings.heavy) drawStatic(painter, scene);

    const std::int64_t start = monotonicUs();
    const std::int64_t intervalUs = 1000000 / settings.fps;
    std::int64_t next = start;
    for (;;) {
        std::int64_t now = monotonicUs();
        if (settings.heavy)
            drawHeavyFrame(painter, scene, settings.stamp, now);
        else if (settings.whole)
            drawWholeFrame(painter, scene, settings.stamp, now);
        else
            drawFrame(painter, scene, settings.stamp, now);
        // A round trip per frame: the server has drawn it before the next one.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        if (xcb_connection_has_error(c) != 0) break;
        if (settings.still) {
            if (settings.seconds > 0)
                usleep(static_cast<useconds_t>(settings.seconds * 1e6));
            else
                pause();
            break;
        }
        if (settings.seconds > 0 && now - start >= static_cast<std::int64_t>(settings.seconds * 1e6)) break;
        next += intervalUs;
        std::int64_t wait = next - monotonicUs();
        if (wait > 0)
            usleep(static_cast<useconds_t>(wait));
        else
            next = monotonicUs();
    }
    xcb_disconnect(c);
    return 0;
}
