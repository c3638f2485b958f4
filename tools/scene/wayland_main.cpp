// vym-scene-wayland: the demo scene as a native Wayland client, so that a
// compositor is measured without Xwayland between the scene and it. A
// fullscreen xdg-shell window whose pixels are painted by the client into
// wl_shm buffers: the same stamps as vym-scene's (the frame's time first in
// the bottom-right corner, last in the top-left one), the same moving
// rectangle, a clock of blocks and a scrolling band of word-like blocks
// (the X scene's text, without a font), or with --whole the same page of
// bars scrolling up beside a gradient moving sideways.
//
// A Wayland buffer reaches the compositor whole when the surface is
// committed, so a picture of this scene is never taken half painted: the
// stamps still give the time the frame began, and the damage sent with each
// commit is only what changed, as a desktop's would be.
#include <poll.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../pixel_stamp/pixel_stamp.h"
#include "xdg-shell-client-protocol.h"

namespace {

// Microseconds on the monotonic clock, which does not jump when the wall clock is set. The frame
// times in the stamps, the pacing and the --seconds limit all use it; only the painted clock reads
// real time.
std::int64_t monotonicUs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

struct Rect {
    int x, y, w, h;
};

// The scene's own picture, painted in memory; changed rectangles go into
// the buffers from here.
class Canvas {
public:
    void resize(int width, int height) {
        width_ = width;
        height_ = height;
        pixels_.assign(static_cast<std::size_t>(width) * height, 0);
    }
    int width() const { return width_; }
    int height() const { return height_; }
    const std::uint32_t* row(int y) const { return pixels_.data() + static_cast<std::size_t>(y) * width_; }

    // Parts outside the canvas are cut off, and a rectangle wholly outside paints and records
    // nothing, so callers may pass negative or oversized positions. The top byte is forced to 0xFF
    // whatever the colour.
    void fill(int x, int y, int w, int h, std::uint32_t rgb) {
        Rect r = clip({x, y, w, h});
        if (r.w <= 0 || r.h <= 0) return;
        for (int yy = r.y; yy < r.y + r.h; ++yy)
            std::fill_n(pixels_.data() + static_cast<std::size_t>(yy) * width_ + r.x, r.w, 0xFF000000u | rgb);
        changed_.push_back(r);
    }
    // A thick line as a run of squares; for the clock's hands.
    void line(int x0, int y0, int x1, int y1, int width, std::uint32_t rgb) {
        // Steps along the longer axis, half a width at a time, so neighbouring squares overlap and
        // leave no gaps. If both ends are the same point, steps is 0: the max(1, steps) below
        // avoids a division by zero and one square is painted.
        const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int i = 0; i <= steps; i += std::max(1, width / 2)) {
            const int x = x0 + (x1 - x0) * i / std::max(1, steps);
            const int y = y0 + (y1 - y0) * i / std::max(1, steps);
            fill(x - width / 2, y - width / 2, width, width, rgb);
        }
    }
    // The returned width or height is zero or negative when nothing is left inside, so the result
    // must be tested before use, as fill() does.
    Rect clip(Rect r) const {
        const int left = std::max(0, r.x), top = std::max(0, r.y);
        const int right = std::min(width_, r.x + r.w), bottom = std::min(height_, r.y + r.h);
        return {left, top, right - left, bottom - top};
    }
    // What was painted since the last call.
    std::vector<Rect> takeChanged() {
        std::vector<Rect> out;
        // The swap also leaves changed_ empty, so each rectangle is handed out once; a caller that
        // cannot show it yet must keep it itself.
        out.swap(changed_);
        return out;
    }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint32_t> pixels_;
    std::vector<Rect> changed_;
};

constexpr std::uint32_t kBackground = 0x203048;
constexpr std::uint32_t kPanel = 0xE8E8E8;

// State carried from one frame to the next. The rectangle's last painted position is kept because
// drawFrame() has to erase it there, and rectDrawn stops the first frame from erasing something
// not yet painted.
struct Scene {
    double rectX = 100, rectY = 150, dx = 7, dy = 5;
    int lastRectX = 0, lastRectY = 0;
    bool rectDrawn = false;
    int scroll = 0;
    int gradientShift = 0;
};

// Paints the whole stamp black, then a white block for each set bit, highest bit leftmost. The
// black pass is what removes the previous frame's white blocks.
void drawStamp(Canvas& c, int x0, int y0, std::int64_t nowUs) {
    std::uint64_t bits = pixelstamp::encode(static_cast<std::uint64_t>(nowUs));
    c.fill(x0, y0, pixelstamp::kWidth, pixelstamp::kHeight, 0x000000);
    for (int i = 0; i < pixelstamp::kBits; ++i)
        if ((bits >> (pixelstamp::kBits - 1 - i)) & 1)
            c.fill(x0 + i * pixelstamp::kBlock, y0, pixelstamp::kBlock, pixelstamp::kBlock, 0xFFFFFF);
}

void drawFirstStamp(Canvas& c, std::int64_t nowUs) {
    drawStamp(c, c.width() - pixelstamp::kWidth, c.height() - pixelstamp::kHeight, nowUs);
}

// A stateless scramble of the bits: the same input gives the same output, so widths derived from
// it stay put from frame to frame without being stored. Zero maps to zero, so the band's word 0 is
// 12 + 0 % 30 = 12 pixels wide.
std::uint32_t mix(std::uint32_t v) {
    v ^= v >> 16;
    v *= 0x7feb352dU;
    v ^= v >> 15;
    v *= 0x846ca68bU;
    return v ^ (v >> 16);
}

// Painted once before the first drawFrame(), which erases only its own moving parts. What is drawn
// here must therefore stay clear of them: the panel starts 260 above the bottom edge, while the
// rectangle turns round at 280 and overshoots by at most 5.
void drawStatic(Canvas& c) {
    c.fill(0, 0, c.width(), c.height(), kBackground);
    c.fill(40, c.height() - 260, c.width() / 2, 100, kPanel);
    for (int i = 0; i < 40; ++i) c.fill(60 + i * 14, c.height() - 230, 10, 12, 0x000000);
}

// The X scene's frame with blocks for its text: rectangle, clock, band.
void drawFrame(Canvas& c, Scene& s, bool stamp, std::int64_t nowUs) {
    if (stamp) drawFirstStamp(c, nowUs);
    const int rw = 220, rh = 140;
    // The old place must be cleared before the new one is painted: a step is only 7 by 5 pixels,
    // so the two overlap and the reverse order would wipe most of the new rectangle.
    if (s.rectDrawn) c.fill(s.lastRectX, s.lastRectY, rw, rh, kBackground);
    s.rectX += s.dx;
    s.rectY += s.dy;
    // The test follows the move, so the rectangle passes the limit by less than a step and then
    // turns back. On a canvas 1920 wide the limit is 1620: the right edge goes 1615, 1622, then
    // 1615 again.
    if (s.rectX < 0 || s.rectX + rw > c.width() - 300) s.dx = -s.dx;
    if (s.rectY < 40 || s.rectY + rh > c.height() - 280) s.dy = -s.dy;
    const int x = static_cast<int>(s.rectX), y = static_cast<int>(s.rectY);
    c.fill(x, y, rw, rh, 0xF08020);
    c.fill(x + 20, y + 20, rw - 40, rh - 40, 0x30C060);
    s.lastRectX = x;
    s.lastRectY = y;
    s.rectDrawn = true;

    const int r = 110, cx = c.width() - 180, cy = 200;
    // Clears the old hands and marks. The marks reach 113 pixels from the centre (110 plus half of
    // 6) and the cleared area starts 114 away, so no trace of them is left behind.
    c.fill(cx - r - 4, cy - r - 4, 2 * r + 8, 2 * r + 40, kBackground);
    for (int i = 0; i < 12; ++i) {
        const double a = i * M_PI / 6;
        c.fill(cx + static_cast<int>(r * std::sin(a)) - 3, cy - static_cast<int>(r * std::cos(a)) - 3, 6, 6, 0xFFFFFF);
    }
    timespec real{};
    clock_gettime(CLOCK_REALTIME, &real);
    struct tm local {};
    localtime_r(&real.tv_sec, &local);
    // Fractions are carried from seconds into minutes and from minutes into hours, so all the
    // hands glide and the second hand changes between frames rather than once a second.
    const double secs = local.tm_sec + real.tv_nsec / 1e9;
    const double mins = local.tm_min + secs / 60.0;
    const double hours = (local.tm_hour % 12) + mins / 60.0;
    // Turns run clockwise from twelve o'clock, hence sine for x and a subtracted cosine for y. At
    // three o'clock the hour hand has 3 / 12 = 0.25 turns, an angle of half pi, and ends 60 pixels
    // right of the centre.
    auto hand = [&](double turns, int length, int width, std::uint32_t colour) {
        const double a = turns * 2 * M_PI;
        c.line(cx, cy, cx + static_cast<int>(length * std::sin(a)), cy - static_cast<int>(length * std::cos(a)), width,
               colour);
    };
    hand(hours / 12.0, 60, 6, 0xFFFFFF);
    hand(mins / 60.0, 90, 4, 0xFFFFFF);
    hand(secs / 60.0, 100, 2, 0xFF4040);

    const int bandY = c.height() - 100;
    c.fill(0, bandY - 16, c.width(), 24, 0x101010);
    const int period = 444;  // as wide as the X scene's line of text
    // Wrapping at the period is seamless because the copies of the line are identical and 444
    // pixels apart. At 4 pixels a frame the band repeats after 111 frames.
    s.scroll = (s.scroll + 4) % period;
    // Starts left of the screen by the scroll offset so that the first, partly hidden copy is
    // drawn too; fill() cuts off what lies outside.
    for (int tx = -s.scroll; tx < c.width(); tx += period)
        for (int word = 0, wx = tx; wx < tx + period - 24; ++word) {
            const int w = 12 + static_cast<int>(mix(static_cast<std::uint32_t>(word)) % 30);
            c.fill(wx, bandY - 12, w, 10, 0xFFFF60);
            wx += w + 6;
        }
    if (stamp) drawStamp(c, 0, 0, nowUs);
}

// Repaints the page and the gradient in full each frame, so it needs neither drawStatic() nor any
// erasing.
void drawWholeFrame(Canvas& c, Scene& s, bool stamp, std::int64_t nowUs) {
    if (stamp) drawFirstStamp(c, nowUs);
    const int pageWidth = c.width() * 2 / 3;
    const int lineHeight = 24, barHeight = 11, margin = 32;
    // The page and gradient stop above the bottom stamp's rows, since that stamp is painted first
    // and would otherwise be covered. The top-left stamp needs no such room because it is painted
    // last.
    const int height = stamp ? c.height() - pixelstamp::kHeight : c.height();
    s.scroll += 3;
    c.fill(0, 0, pageWidth, height, 0xF6F6F2);
    const int firstLine = s.scroll / lineHeight;
    for (int line = firstLine; (line - firstLine) * lineHeight <= c.height() + lineHeight; ++line) {
        // With scroll at 27 the first line is 1 and its bars sit at 24 - 27 + 6 = 3, the 6
        // centring an 11-pixel bar in a 24-pixel line. Three pixels of scroll later the same line
        // is at 0.
        const int y = line * lineHeight - s.scroll + (lineHeight - barHeight) / 2;
        if (y + barHeight > height) break;
        // Hashing the line's absolute number, not its place on the screen, makes a line keep its
        // bars as it moves up. The same hash decides which lines are blank and which end early, as
        // paragraphs do.
        const std::uint32_t h = mix(static_cast<std::uint32_t>(line));
        if (h % 7 == 0) continue;
        const int end = pageWidth - margin - static_cast<int>(h % 5 == 0 ? (h >> 8) % (pageWidth / 2) : 0);
        for (int x = margin, word = 0; x < end; ++word) {
            int w = 12 + static_cast<int>(mix(h + static_cast<std::uint32_t>(word)) % 70);
            w = std::min(w, end - x);
            c.fill(x, y, w, barHeight, 0x303438);
            x += w + 7;
        }
    }
    const int stripe = 8;
    s.gradientShift = (s.gradientShift + 5) % (stripe * 256);
    // The stripes' grid moves with the shift, so a stripe keeps its colour while travelling left.
    // At shift 10 the first starts at pageWidth - 2 and at shift 15 at pageWidth - 7; both give x
    // + shift = pageWidth + 8, hence the same t.
    for (int x = pageWidth - (s.gradientShift % stripe); x < c.width(); x += stripe) {
        const double t = (x + s.gradientShift) / 300.0;
        auto channel = [&](double phase) { return static_cast<std::uint32_t>(128 + 100 * std::sin(t + phase)) & 0xFF; };
        // The first stripe may begin inside the page; only its part to the right of the page is
        // painted.
        const int left = std::max(x, pageWidth);
        c.fill(left, 0, x + stripe - left, height, channel(0) << 16 | channel(2.1) << 8 | channel(4.2));
    }
    if (stamp) drawStamp(c, 0, 0, nowUs);
}

// One wl_shm buffer and what changed in the canvas since it was last filled.
struct Buffer {
    wl_buffer* proxy = nullptr;
    std::uint32_t* pixels = nullptr;
    bool busy = false;  // the compositor holds it
    std::vector<Rect> stale;
};

struct Client {
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* shell = nullptr;
    wl_surface* surface = nullptr;
    int width = 0;
    int height = 0;
    // The first output's current mode: the size to paint at when the
    // compositor leaves it to the client (sway makes a window fullscreen
    // only once it has a buffer).
    int outputWidth = 0;
    int outputHeight = 0;
    bool configured = false;
    bool closed = false;
    Buffer buffers[3];
};

void onPing(void*, xdg_wm_base* shell, std::uint32_t serial) { xdg_wm_base_pong(shell, serial); }
const xdg_wm_base_listener kShellListener = {onPing};

void onMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height, std::int32_t) {
    auto* c = static_cast<Client*>(data);
    // Only the first current mode is kept; later modes, or those of further outputs, are ignored
    // once outputWidth is set.
    if ((flags & WL_OUTPUT_MODE_CURRENT) == 0 || c->outputWidth != 0) return;
    c->outputWidth = width;
    c->outputHeight = height;
}
void onGeometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, const char*,
                const char*, std::int32_t) {}
void onOutputDone(void*, wl_output*) {}
void onScale(void*, wl_output*, std::int32_t) {}
// The output is bound at version 2, so the last two events, which came with version 4, are not
// sent and need no handlers.
const wl_output_listener kOutputListener = {onGeometry, onMode, onOutputDone, onScale, nullptr, nullptr};

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
    auto* c = static_cast<Client*>(data);
    if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
        // Version 4 is the first with wl_surface_damage_buffer, which present() uses.
        c->compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        c->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
        c->shell = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
        xdg_wm_base_add_listener(c->shell, &kShellListener, nullptr);
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
        auto* output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 2));
        wl_output_add_listener(output, &kOutputListener, c);
    }
}
void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemove};

void onToplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array*) {
    auto* c = static_cast<Client*>(data);
    // The first real size wins. The canvas and the buffers are allocated once from it, so taking a
    // later size would put the row arithmetic in present() out of step with the memory. A size of
    // zero means the client may choose.
    if (width > 0 && height > 0 && c->width == 0) {
        c->width = width;
        c->height = height;
    }
}
void onToplevelClose(void* data, xdg_toplevel*) { static_cast<Client*>(data)->closed = true; }
const xdg_toplevel_listener kToplevelListener = {onToplevelConfigure, onToplevelClose, nullptr, nullptr};

void onSurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
    // xdg-shell requires a configure to be acknowledged before the commit that answers it, so no
    // buffer may be attached until this has run; main() waits on configured for that.
    xdg_surface_ack_configure(surface, serial);
    static_cast<Client*>(data)->configured = true;
}
const xdg_surface_listener kSurfaceListener = {onSurfaceConfigure};

void onRelease(void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; }
const wl_buffer_listener kBufferListener = {onRelease};

bool makeBuffers(Client& c) {
    const int stride = c.width * 4;
    const std::size_t size = static_cast<std::size_t>(stride) * c.height;
    for (Buffer& b : c.buffers) {
        const int fd = memfd_create("vym-scene", MFD_CLOEXEC);
        if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) return false;
        void* pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (pixels == MAP_FAILED) return false;
        b.pixels = static_cast<std::uint32_t*>(pixels);
        wl_shm_pool* pool = wl_shm_create_pool(c.shm, fd, static_cast<std::int32_t>(size));
        b.proxy = wl_shm_pool_create_buffer(pool, 0, c.width, c.height, stride, WL_SHM_FORMAT_XRGB8888);
        // The buffer keeps the pool's memory alive on the compositor's side, and the mapping
        // outlives the descriptor here, so both the pool and the descriptor can go at once.
        wl_shm_pool_destroy(pool);
        close(fd);
        wl_buffer_add_listener(b.proxy, &kBufferListener, &b);
        // A new buffer holds none of the picture, so its first use has to copy the whole canvas.
        b.stale.push_back({0, 0, c.width, c.height});
    }
    return true;
}

// Brings a free buffer up to the canvas, shows it and says what changed
// since the last frame shown. False when every buffer is still held.
bool present(Client& c, const Canvas& canvas, const std::vector<Rect>& changed) {
    // Held buffers are noted as well, since each has to catch up on the frames it missed. One that
    // sat out two frames has both frames' rectangles here. Copies are taken from the current
    // canvas, so overlaps and repeats among them do no harm.
    for (Buffer& b : c.buffers) b.stale.insert(b.stale.end(), changed.begin(), changed.end());
    Buffer* free = nullptr;
    for (Buffer& b : c.buffers)
        if (!b.busy) free = &b;
    if (free == nullptr) return false;
    for (const Rect& r : free->stale)
        for (int y = r.y; y < r.y + r.h; ++y)
            std::memcpy(free->pixels + static_cast<std::size_t>(y) * c.width + r.x, canvas.row(y) + r.x,
                        static_cast<std::size_t>(r.w) * 4);
    free->stale.clear();
    wl_surface_attach(c.surface, free->proxy, 0, 0);
    // The damage is what differs from the last frame shown, not what was copied: the stale list
    // may also cover older changes that the compositor already has from another buffer.
    for (const Rect& r : changed) wl_surface_damage_buffer(c.surface, r.x, r.y, r.w, r.h);
    wl_surface_commit(c.surface);
    // Stays set until onRelease() runs during a dispatch. Writing to the pixels before then could
    // alter a picture the compositor is still reading.
    free->busy = true;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int fps = 60;
    double seconds = 0;
    bool still = false, stamp = false, whole = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // An option whose value is missing fails this test and falls through to the usage text. A
        // value that is not a number reads as 0, which becomes 1 frame a second.
        if (a == "--fps" && i + 1 < argc)
            fps = std::max(1, std::atoi(argv[++i]));
        else if (a == "--seconds" && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (a == "--still")
            still = true;
        else if (a == "--stamp")
            stamp = true;
        else if (a == "--whole")
            whole = true;
        else {
            std::fprintf(stderr, "usage: vym-scene-wayland [--fps N] [--seconds S] [--still] [--stamp] [--whole]\n");
            return 2;
        }
    }
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "vym-scene-wayland: cannot reach the compositor\n");
        return 1;
    }
    Client c;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &c);
    // The first round trip delivers the globals and onGlobal() binds them; events from the objects
    // bound there can only arrive in a later one.
    wl_display_roundtrip(display);
    wl_display_roundtrip(display);  // the outputs' modes
    if (c.compositor == nullptr || c.shm == nullptr || c.shell == nullptr) {
        std::fprintf(stderr, "vym-scene-wayland: the compositor lacks wl_shm or xdg-shell\n");
        return 1;
    }
    c.surface = wl_compositor_create_surface(c.compositor);
    xdg_surface* surface = xdg_wm_base_get_xdg_surface(c.shell, c.surface);
    xdg_surface_add_listener(surface, &kSurfaceListener, &c);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(surface);
    xdg_toplevel_add_listener(toplevel, &kToplevelListener, &c);
    xdg_toplevel_set_title(toplevel, "vym-scene");
    xdg_toplevel_set_app_id(toplevel, "vym-scene");
    xdg_toplevel_set_fullscreen(toplevel, nullptr);
    // This commit carries no buffer on purpose: xdg-shell sends the first configure in answer to
    // it, and the loop below would wait in vain without it.
    wl_surface_commit(c.surface);
    while (!c.configured && !c.closed)
        if (wl_display_dispatch(display) < 0) return 1;
    if (c.width == 0) {
        c.width = c.outputWidth;
        c.height = c.outputHeight;
    }
    if (c.closed || c.width <= 0 || !makeBuffers(c)) return 1;

    Canvas canvas;
    canvas.resize(c.width, c.height);
    Scene scene;
    if (!whole) drawStatic(canvas);

    const std::int64_t start = monotonicUs();
    const std::int64_t intervalUs = 1000000 / fps;
    std::int64_t next = start;
    // Changes painted but not yet shown. They pile up while present() fails, so that the next
    // successful commit reports the damage of all the skipped frames.
    std::vector<Rect> pending;
    for (;;) {
        const std::int64_t now = monotonicUs();
        if (whole)
            drawWholeFrame(canvas, scene, stamp, now);
        else
            drawFrame(canvas, scene, stamp, now);
        std::vector<Rect> changed = canvas.takeChanged();
        pending.insert(pending.end(), changed.begin(), changed.end());
        // With every buffer still held the frame waits for the next turn.
        if (present(c, canvas, pending)) pending.clear();
        if (wl_display_flush(display) < 0 || wl_display_dispatch_pending(display) < 0 || c.closed) break;
        if (still) {
            // One frame has been shown; from here on only events are served, so that pings are
            // still answered and the window can be closed.
            while (wl_display_dispatch(display) >= 0 && !c.closed &&
                   (seconds <= 0 || monotonicUs() - start < static_cast<std::int64_t>(seconds * 1e6))) {
            }
            break;
        }
        if (seconds > 0 && now - start >= static_cast<std::int64_t>(seconds * 1e6)) break;
        // Counts from the planned time, not from now, so small delays do not add up. At 60 frames
        // a second the step is 16666 microseconds.
        next += intervalUs;
        // Releases come in while waiting for the next frame.
        for (std::int64_t left = next - monotonicUs(); left > 0; left = next - monotonicUs()) {
            pollfd wait{wl_display_get_fd(display), POLLIN, 0};
            const timespec span{static_cast<time_t>(left / 1000000), static_cast<long>(left % 1000000) * 1000};
            if (ppoll(&wait, 1, &span, nullptr) > 0 && wl_display_dispatch(display) < 0) break;
        }
        // After a delay of more than one interval the schedule restarts from now. Otherwise a
        // stall of 100 ms at 60 frames a second would be followed by about six frames drawn with
        // no wait between them.
        if (next < monotonicUs() - intervalUs) next = monotonicUs();
    }
    wl_display_disconnect(display);
    return 0;
}
