// wl_window WIDTH HEIGHT RRGGBB [fullscreen]
//
// Shows one window filled with 0xRRGGBB on the compositor named by
// WAYLAND_DISPLAY, in whatever size the compositor configures it (WIDTH ×
// HEIGHT when it leaves the size to the client). With "fullscreen" the
// window asks to be fullscreen on the output whose current mode is WIDTH ×
// HEIGHT. Writes "shown WxH" on standard output each time a buffer of a new
// size or state is on screen ("shown WxH fullscreen" once the compositor
// has made it fullscreen), the pointer's buttons and scrolling on it
// ("pointer" once the seat has one, then "button 272 pressed at X,Y",
// "axis 0 VALUE"), and runs until the
// compositor goes or it is killed.
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "xdg-shell-client-protocol.h"

namespace {

struct Output {
    wl_output* proxy = nullptr;
    int width = 0;
    int height = 0;
};

struct Window {
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* shell = nullptr;
    std::vector<Output*> outputs;
    wl_surface* surface = nullptr;
    int wantWidth = 0;
    int wantHeight = 0;
    std::uint32_t rgb = 0;
    int configuredWidth = 0;
    int configuredHeight = 0;
    int shownWidth = 0;
    int shownHeight = 0;
    bool fullscreen = false;  // as the last configure says
    bool shownFullscreen = false;
    wl_buffer* buffer = nullptr;
    wl_pointer* pointer = nullptr;
    int pointerX = 0;  // where in the window the pointer last was
    int pointerY = 0;
};

void onMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height, std::int32_t) {
    if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
    auto* output = static_cast<Output*>(data);
    output->width = width;
    output->height = height;
}
void onGeometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, const char*,
                const char*, std::int32_t) {}
void onDone(void*, wl_output*) {}
void onScale(void*, wl_output*, std::int32_t) {}
const wl_output_listener kOutputListener = {onGeometry, onMode, onDone, onScale, nullptr, nullptr};

void onPing(void*, xdg_wm_base* shell, std::uint32_t serial) { xdg_wm_base_pong(shell, serial); }
const xdg_wm_base_listener kShellListener = {onPing};

// The pointer's buttons and scrolling on the window, one line each:
// "button 272 pressed at 10,20", "axis 0 42" (vertical, rounded).
void onEnter(void* data, wl_pointer*, std::uint32_t, wl_surface*, wl_fixed_t x, wl_fixed_t y) {
    auto* w = static_cast<Window*>(data);
    w->pointerX = wl_fixed_to_int(x);
    w->pointerY = wl_fixed_to_int(y);
}
void onLeave(void*, wl_pointer*, std::uint32_t, wl_surface*) {}
void onMotion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
    onEnter(data, nullptr, 0, nullptr, x, y);
}
void onButton(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button, std::uint32_t state) {
    auto* w = static_cast<Window*>(data);
    std::printf("button %u %s at %d,%d\n", button, state ? "pressed" : "released", w->pointerX, w->pointerY);
    std::fflush(stdout);
}
void onAxis(void*, wl_pointer*, std::uint32_t, std::uint32_t axis, wl_fixed_t value) {
    std::printf("axis %u %d\n", axis, static_cast<int>(wl_fixed_to_double(value) + (value < 0 ? -0.5 : 0.5)));
    std::fflush(stdout);
}
// The events after the first five differ between libwayland versions and
// are not sent to a version 1 seat's pointer.
const wl_pointer_listener kPointerListener = [] {
    wl_pointer_listener l{};
    l.enter = onEnter;
    l.leave = onLeave;
    l.motion = onMotion;
    l.button = onButton;
    l.axis = onAxis;
    return l;
}();

void onCapabilities(void* data, wl_seat* seat, std::uint32_t capabilities) {
    auto* w = static_cast<Window*>(data);
    if ((capabilities & WL_SEAT_CAPABILITY_POINTER) == 0 || w->pointer != nullptr) return;
    w->pointer = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(w->pointer, &kPointerListener, w);
    std::printf("pointer\n");
    std::fflush(stdout);
}
const wl_seat_listener kSeatListener = {onCapabilities, nullptr};

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
    auto* w = static_cast<Window*>(data);
    if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
        w->compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        w->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
        w->shell = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
        xdg_wm_base_add_listener(w->shell, &kShellListener, nullptr);
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0) {
        // Version 1: the pointer's events are the five above.
        auto* seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        wl_seat_add_listener(seat, &kSeatListener, w);
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
        auto* output = new Output;
        output->proxy =
            static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, version < 2 ? version : 2));
        wl_output_add_listener(output->proxy, &kOutputListener, output);
        w->outputs.push_back(output);
    }
}
void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemove};

void onToplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array* states) {
    auto* w = static_cast<Window*>(data);
    w->fullscreen = false;
    const auto* state = static_cast<const std::uint32_t*>(states->data);
    for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i)
        if (state[i] == XDG_TOPLEVEL_STATE_FULLSCREEN) w->fullscreen = true;
    w->configuredWidth = width > 0 ? width : w->wantWidth;
    w->configuredHeight = height > 0 ? height : w->wantHeight;
}
void onToplevelClose(void*, xdg_toplevel*) { std::exit(0); }
const xdg_toplevel_listener kToplevelListener = {onToplevelConfigure, onToplevelClose, nullptr, nullptr};

// A buffer of the configured size in the window's colour.
wl_buffer* paint(Window& w) {
    const int width = w.configuredWidth;
    const int height = w.configuredHeight;
    const int stride = width * 4;
    const std::size_t size = static_cast<std::size_t>(stride) * height;
    int fd = memfd_create("wl_window", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) return nullptr;
    void* pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) return nullptr;
    auto* p = static_cast<std::uint32_t*>(pixels);
    for (std::size_t i = 0; i < size / 4; ++i) p[i] = 0xFF000000u | w.rgb;
    munmap(pixels, size);
    wl_shm_pool* pool = wl_shm_create_pool(w.shm, fd, static_cast<std::int32_t>(size));
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    return buffer;
}

void onSurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
    auto* w = static_cast<Window*>(data);
    xdg_surface_ack_configure(surface, serial);
    if (w->configuredWidth == w->shownWidth && w->configuredHeight == w->shownHeight &&
        w->fullscreen == w->shownFullscreen) {
        wl_surface_commit(w->surface);
        return;
    }
    if (w->buffer != nullptr) wl_buffer_destroy(w->buffer);
    w->buffer = paint(*w);
    if (w->buffer == nullptr) std::exit(1);
    wl_surface_attach(w->surface, w->buffer, 0, 0);
    wl_surface_damage(w->surface, 0, 0, w->configuredWidth, w->configuredHeight);
    wl_surface_commit(w->surface);
    w->shownWidth = w->configuredWidth;
    w->shownHeight = w->configuredHeight;
    w->shownFullscreen = w->fullscreen;
    std::printf("shown %dx%d%s\n", w->shownWidth, w->shownHeight, w->fullscreen ? " fullscreen" : "");
    std::fflush(stdout);
}
const xdg_surface_listener kSurfaceListener = {onSurfaceConfigure};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: wl_window WIDTH HEIGHT RRGGBB [fullscreen]\n");
        return 2;
    }
    Window w;
    w.wantWidth = std::atoi(argv[1]);
    w.wantHeight = std::atoi(argv[2]);
    w.rgb = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 16));
    const bool fullscreen = argc > 4 && std::strcmp(argv[4], "fullscreen") == 0;

    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) return 3;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &w);
    wl_display_roundtrip(display);
    wl_display_roundtrip(display);  // the outputs' modes
    if (w.compositor == nullptr || w.shm == nullptr || w.shell == nullptr) return 3;

    w.surface = wl_compositor_create_surface(w.compositor);
    xdg_surface* surface = xdg_wm_base_get_xdg_surface(w.shell, w.surface);
    xdg_surface_add_listener(surface, &kSurfaceListener, &w);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(surface);
    xdg_toplevel_add_listener(toplevel, &kToplevelListener, &w);
    xdg_toplevel_set_title(toplevel, "wl_window");
    xdg_toplevel_set_app_id(toplevel, "wl_window");
    if (fullscreen) {
        wl_output* target = nullptr;
        for (Output* o : w.outputs)
            if (o->width == w.wantWidth && o->height == w.wantHeight) target = o->proxy;
        if (target == nullptr) {
            std::fprintf(stderr, "no output of %dx%d\n", w.wantWidth, w.wantHeight);
            return 4;
        }
        xdg_toplevel_set_fullscreen(toplevel, target);
    }
    wl_surface_commit(w.surface);
    while (wl_display_dispatch(display) >= 0) {
    }
    return 0;
}
