#include "desktop_scene.h"

#include <algorithm>

namespace {

void fill(std::vector<std::uint8_t>& p, int w, int h, int x0, int y0, int x1, int y1, std::uint8_t y, std::uint8_t cb,
          std::uint8_t cr) {
    x0 = std::clamp(x0, 0, w) & ~1;
    x1 = std::clamp(x1, 0, w) & ~1;
    y0 = std::clamp(y0, 0, h) & ~1;
    y1 = std::clamp(y1, 0, h) & ~1;
    for (int r = y0; r < y1; ++r) std::fill(p.begin() + r * w + x0, p.begin() + r * w + x1, y);
    std::uint8_t* chroma = p.data() + static_cast<std::size_t>(w) * h;
    for (int r = y0 / 2; r < y1 / 2; ++r)
        for (int x = x0; x < x1; x += 2) {
            chroma[r * w + x] = cb;
            chroma[r * w + x + 1] = cr;
        }
}

// A line of "text": glyph-sized strokes whose pattern depends on `seed`.
void text(std::vector<std::uint8_t>& p, int w, int x0, int y0, int chars, unsigned seed) {
    for (int c = 0; c < chars; ++c) {
        unsigned g = (seed + static_cast<unsigned>(c) * 2654435761u) >> 7;
        if ((g & 7) == 0) continue;  // a space
        for (int r = 0; r < 12; ++r)
            for (int x = 0; x < 7; ++x)
                if ((g >> ((r * 7 + x) % 23)) & 1) p[(y0 + r) * w + x0 + c * 9 + x] = 30;
    }
}

}  // namespace

std::vector<std::uint8_t> desktopScene(int w, int h, int frame) {
    std::vector<std::uint8_t> p(static_cast<std::size_t>(w) * h * 3 / 2);
    fill(p, w, h, 0, 0, w, h, 90, 150, 110);            // wallpaper
    fill(p, w, h, 0, h - 40, w, h, 50, 128, 128);       // task bar
    fill(p, w, h, 100, 60, 1500, 1000, 235, 128, 128);  // editor page
    fill(p, w, h, 100, 60, 1500, 90, 70, 160, 118);     // its title bar
    const int typed = frame;                            // one character per picture
    for (int line = 0; line < 50; ++line) {
        int chars = line < 40 ? 140 : 0;
        if (line == 40) chars = std::min(140, typed);
        text(p, w, 120, 100 + line * 18, chars, static_cast<unsigned>(line) * 977u);
    }
    const int winX = 200 + (frame * 12) % 1200, winY = 300 + (frame * 5) % 500;
    fill(p, w, h, winX, winY, winX + 600, winY + 400, 200, 120, 136);  // a dragged window
    fill(p, w, h, winX, winY, winX + 600, winY + 28, 60, 170, 110);
    for (int line = 0; line < 20; ++line) text(p, w, winX + 12, winY + 40 + line * 18, 60, 31u * line + 7u);
    text(p, w, w - 120, h - 28, 8, static_cast<unsigned>(frame / 60) * 13u);  // the clock
    return p;
}

std::vector<std::uint8_t> caretScene(int w, int h, int frame) {
    std::vector<std::uint8_t> p = desktopScene(w, h, 0);
    if (frame % 2 == 1) fill(p, w, h, 760, 820, 762, 836, 16, 128, 128);
    return p;
}

std::vector<std::uint8_t> wholeScreenScene(int w, int h, int frame) {
    std::vector<std::uint8_t> p(static_cast<std::size_t>(w) * h * 3 / 2);
    const int pageWidth = w * 2 / 3 & ~1, lineHeight = 24, scroll = 3 * frame;
    fill(p, w, h, 0, 0, pageWidth, h, 240, 128, 128);
    for (int line = scroll / lineHeight; (line - scroll / lineHeight) * lineHeight <= h + lineHeight; ++line) {
        const int y = line * lineHeight - scroll + 6;
        unsigned g = static_cast<unsigned>(line) * 2654435761u;
        if ((g >> 5) % 7 == 0) continue;  // a paragraph break
        for (int x = 32, word = 0; x < pageWidth - 32; ++word) {
            const int width = 12 + static_cast<int>(((g >> 3) + static_cast<unsigned>(word) * 40503u) % 70);
            for (int r = std::max(y, 0); r < std::min(y + 11, h); ++r)
                std::fill(p.begin() + r * w + x, p.begin() + r * w + std::min(x + width, pageWidth - 32), 45);
            x += width + 7;
        }
    }
    std::uint8_t* chroma = p.data() + static_cast<std::size_t>(w) * h;
    for (int x = pageWidth; x < w; x += 2) {
        const int t = (x + 5 * frame) % 1024;
        const std::uint8_t y = static_cast<std::uint8_t>(60 + t / 8), cb = static_cast<std::uint8_t>(200 - t / 8),
                           cr = static_cast<std::uint8_t>(90 + t / 16);
        for (int r = 0; r < h; ++r) p[r * w + x] = p[r * w + x + 1] = y;
        for (int r = 0; r < h / 2; ++r) {
            chroma[r * w + x] = cb;
            chroma[r * w + x + 1] = cr;
        }
    }
    return p;
}
