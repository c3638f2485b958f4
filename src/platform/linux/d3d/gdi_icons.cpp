// CreateIconIndirect and DestroyIcon: an icon made from a mask and,
// for a colour icon, a colour bitmap, which the icon copies (the caller
// still owns and deletes both). DrawIconEx (gdi_cursor.cpp) draws it.
#include <mutex>
#include <set>

#include "platform/faults.h"
#include "platform/linux/d3d/gdi_objects.h"

namespace platform::gdi {

namespace {

struct LiveIcons {
    std::mutex lock;
    std::set<CursorHandle*> icons;
};

LiveIcons& live() {
    static LiveIcons l;
    return l;
}

}  // namespace

CursorHandle* liveIcon(HICON icon) {
    std::lock_guard<std::mutex> hold(live().lock);
    return live().icons.count(icon) != 0 ? icon : nullptr;
}

int liveIcons() {
    std::lock_guard<std::mutex> hold(live().lock);
    return static_cast<int>(live().icons.size());
}

}  // namespace platform::gdi

HICON CreateIconIndirect(ICONINFO* info) {
    if (info == nullptr) return nullptr;
    if (platform::faults::hit("CreateIconIndirect")) return nullptr;
    GdiBitmap* mask = platform::gdi::liveBitmap(info->hbmMask);
    if (mask == nullptr || mask->bitsPixel != 1) return nullptr;
    GdiBitmap* colour = nullptr;
    if (info->hbmColor != nullptr) {
        colour = platform::gdi::liveBitmap(info->hbmColor);
        if (colour == nullptr || colour->bitsPixel != 32 || colour->width != mask->width ||
            colour->height != mask->height)
            return nullptr;
    } else if (mask->height % 2 != 0) {
        // A monochrome icon's mask is its AND half over its XOR half.
        return nullptr;
    }
    auto* icon = new CursorHandle{};
    icon->width = mask->width;
    icon->height = colour != nullptr ? mask->height : mask->height / 2;
    const std::size_t count = static_cast<std::size_t>(icon->width) * icon->height;
    icon->image.resize(count);
    icon->andMask.resize(count);
    for (int y = 0; y < icon->height; ++y)
        for (int x = 0; x < icon->width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * icon->width + x;
            icon->andMask[i] = mask->bit(x, y) ? 1 : 0;
            icon->image[i] =
                colour != nullptr ? colour->pixel(x, y) : (mask->bit(x, y + icon->height) ? 0x00FFFFFFu : 0u);
            // Any alpha at all makes the colour bitmap an alpha image.
            if (colour != nullptr && (icon->image[i] >> 24) != 0) icon->alpha = true;
        }
    std::lock_guard<std::mutex> hold(platform::gdi::live().lock);
    platform::gdi::live().icons.insert(icon);
    return icon;
}

BOOL DestroyIcon(HICON icon) {
    {
        auto& l = platform::gdi::live();
        std::lock_guard<std::mutex> hold(l.lock);
        // A shared cursor (the window system's) is not the caller's to destroy.
        if (l.icons.erase(icon) == 0) return FALSE;
    }
    delete icon;
    return TRUE;
}
