// Test images and an independent reference for the video processor: the
// picture it should make, computed in double precision straight from the
// BT.709 formulas (studio-range output, full-range input), bilinear
// sampling with exact weights, chroma sited on the left column of each 2x2
// block and half-way between its rows (weights 1, 2, 1 across the columns).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/win32.h"

namespace convert_test {

// Builds test pictures and computes what their NV12 conversion should hold. Data flows one way:
// flat or desktop fills a BGRA Image, compose samples it into a picture of the target size, toYuv
// splits that into Planes, and maxError measures an 8-bit result against them. Between the Image
// and the comparison the values stay doubles and are never rounded, so the converter's own
// rounding counts in the error. The functions share no state; the sizes passed to compose and
// toYuv must agree.
struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> bgra;  // tightly packed
    std::uint8_t* at(int x, int y) { return &bgra[(static_cast<std::size_t>(y) * width + x) * 4]; }
    const std::uint8_t* at(int x, int y) const { return &bgra[(static_cast<std::size_t>(y) * width + x) * 4]; }
};

// Samples are on the 8-bit scale but unrounded. The halves are integer divisions, so an odd last
// column or row has luma but no chroma sample of its own.
struct Planes {
    int width = 0, height = 0;
    std::vector<double> y, u, v;  // u, v: width/2 x height/2
};

inline Image flat(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    Image img{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = img.at(x, y);
            p[0] = b, p[1] = g, p[2] = r, p[3] = 255;
        }
    return img;
}

// A desktop: a light background, windows with title bars, one-pixel text
// strokes in black and colours, a gradient and a noisy photo area, and
// saturated icons; the sharp edges are what a desktop's conversion meets.
inline Image desktop(int width, int height, unsigned seed = 1) {
    Image img = flat(width, height, 236, 238, 242);
    // The + 1 keeps seed 0 from giving state 0, which the shifts and xors below could never leave.
    unsigned state = seed * 2654435761u + 1;
    // The picture depends on the order of the draws: adding, removing or swapping one changes
    // everything drawn after it for the same seed.
    auto rnd = [&] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    // Half-open rectangle clipped to the picture, so callers may pass coordinates outside it.
    // Alpha is left alone.
    auto fill = [&](int x0, int y0, int x1, int y1, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(width, x1); ++x) {
                std::uint8_t* p = img.at(x, y);
                p[0] = b, p[1] = g, p[2] = r;
            }
    };
    // Windows with text.
    for (int w = 0; w < 6; ++w) {
        // The corner lies inside the picture, but the window, 200 to 699 wide and 150 to 549 high,
        // may run past the right and bottom edges.
        int x0 = static_cast<int>(rnd() % width), y0 = static_cast<int>(rnd() % height);
        int ww = 200 + static_cast<int>(rnd() % 500), wh = 150 + static_cast<int>(rnd() % 400);
        fill(x0, y0, x0 + ww, y0 + wh, 255, 255, 255);
        fill(x0, y0, x0 + ww, y0 + 24, 0, 90, 200);
        // Strokes cover at most rows line to line + 9, so a pitch of 13 leaves three blank rows
        // between lines, and the last line ends inside the window.
        for (int line = y0 + 30; line < y0 + wh - 10; line += 13) {
            std::uint8_t r = 0, g = 0, b = 0;
            if (rnd() % 5 == 0)
                r = static_cast<std::uint8_t>(rnd()), g = static_cast<std::uint8_t>(rnd()),
                b = static_cast<std::uint8_t>(rnd());
            for (int x = x0 + 6; x < x0 + ww - 6; ++x) {
                if (rnd() % 3 == 0) continue;
                int stroke = static_cast<int>(rnd() % 9);
                fill(x, line + stroke, x + 1, line + stroke + 1 + static_cast<int>(rnd() % 2), r, g, b);
            }
        }
    }
    // A gradient band and a photo-like area.
    for (int y = height / 2; y < height / 2 + 60 && y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = img.at(x, y);
            // Blue climbs from 0 to 255 across the width while red falls to match; the max avoids
            // dividing by zero when the picture is one pixel wide.
            p[0] = static_cast<std::uint8_t>(x * 255 / std::max(1, width - 1));
            p[1] = static_cast<std::uint8_t>((y * 7) & 255);
            p[2] = static_cast<std::uint8_t>(255 - p[0]);
        }
    // Drawn after the gradient and may cover part of it: at 320x180 the noise fills rows 36..155
    // and the gradient rows 90..149.
    for (int y = height / 5; y < height / 5 + 120 && y < height; ++y)
        for (int x = width / 3; x < width / 3 + 200 && x < width; ++x) {
            std::uint8_t* p = img.at(x, y);
            for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(rnd());
        }
    // Icons in saturated colours along the left edge and the bottom.
    const std::uint8_t icons[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 0, 0}, {255, 0, 255}};
    for (int i = 0; i < 6; ++i) {
        // The right edge falls between columns 32 and 33, which share a chroma sample, so the
        // colours mix there.
        fill(0, 40 + i * 50, 33, 73 + i * 50, icons[i][0], icons[i][1], icons[i][2]);
        // For i = 0 the clipping leaves just the last column of the picture.
        fill(width - 1 - i * 37, height - 31, width - i * 37 + 30, height, icons[i][0], icons[i][1], icons[i][2]);
    }
    // Random alpha: the converter must ignore it.
    for (std::size_t i = 3; i < img.bgra.size(); i += 4) img.bgra[i] = static_cast<std::uint8_t>(rnd());
    return img;
}

// Channels run from 0 to 255, not 0 to 1; toYuv does the division.
struct Rgb {
    double r, g, b;
};

// The composed picture of the target size: the source rectangle of `img`
// sampled bilinearly onto `dest`, `background` elsewhere.
inline std::vector<Rgb> compose(const Image& img, RECT source, RECT dest, int width, int height, Rgb background) {
    std::vector<Rgb> out(static_cast<std::size_t>(width) * height, background);
    const double sw = source.right - source.left, sh = source.bottom - source.top;
    const double dw = dest.right - dest.left, dh = dest.bottom - dest.top;
    // Maps the centre of output pixel d, of n, to a position among s source pixels. At equal size
    // p = d and f = 0, an exact copy; from 180 to 360, d = 0 gives -0.25, clamped to 0, and d = 3
    // gives 1.25, so pixels 1 and 2 weigh 0.75 and 0.25. The source needs at least one pixel each
    // way, or the clamp's bounds cross.
    auto axis = [](double d, double s, double n, int* i0, int* i1, double* f) {
        double p = std::clamp((d + 0.5) * s / n - 0.5, 0.0, s - 1);
        *i0 = static_cast<int>(std::floor(p));
        *i1 = std::min(*i0 + 1, static_cast<int>(s) - 1);
        *f = p - *i0;
    };
    // Clips the loop but not the scale: positions still count from dest.top, so a destination
    // reaching outside the picture is cropped, not squeezed.
    for (int y = std::max<int>(0, dest.top); y < std::min<int>(height, dest.bottom); ++y) {
        int y0, y1;
        double fy;
        axis(y - dest.top, sh, dh, &y0, &y1, &fy);
        for (int x = std::max<int>(0, dest.left); x < std::min<int>(width, dest.right); ++x) {
            int x0, x1;
            double fx;
            axis(x - dest.left, sw, dw, &x0, &x1, &fx);
            double c[3];
            for (int k = 0; k < 3; ++k) {
                auto px = [&](int xx, int yy) {
                    // The source corner is added after clamping, so pixels outside the source
                    // rectangle never blend in at its edges.
                    return static_cast<double>(img.at(source.left + xx, source.top + yy)[k]);
                };
                double top = px(x0, y0) * (1 - fx) + px(x1, y0) * fx;
                double bottom = px(x0, y1) * (1 - fx) + px(x1, y1) * fx;
                c[k] = top * (1 - fy) + bottom * fy;
            }
            out[static_cast<std::size_t>(y) * width + x] = Rgb{c[2], c[1], c[0]};
        }
    }
    return out;
}

inline Planes toYuv(const std::vector<Rgb>& rgb, int width, int height) {
    // The three weights sum to 1, so black gives luma 16 and white 16 + 219 = 235.
    const double kr = 0.2126, kb = 0.0722, kg = 1 - kr - kb;
    Planes p{width, height, std::vector<double>(static_cast<std::size_t>(width) * height),
             std::vector<double>(static_cast<std::size_t>(width / 2) * (height / 2)),
             std::vector<double>(static_cast<std::size_t>(width / 2) * (height / 2))};
    auto at = [&](int x, int y) { return rgb[static_cast<std::size_t>(y) * width + x]; };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Rgb c = at(x, y);
            p.y[static_cast<std::size_t>(y) * width + x] = 16 + 219 * (kr * c.r + kg * c.g + kb * c.b) / 255;
        }
    for (int j = 0; j < height / 2; ++j)
        for (int i = 0; i < width / 2; ++i) {
            Rgb s{0, 0, 0};
            for (int row = 2 * j; row <= 2 * j + 1; ++row) {
                // In the first block column 2 * i - 1 would be -1; clamped to 0, column 0 weighs 3
                // of 4 in each row.
                const int cols[3] = {std::max(0, 2 * i - 1), 2 * i, 2 * i + 1};
                const double w[3] = {1, 2, 1};
                for (int k = 0; k < 3; ++k) {
                    Rgb c = at(cols[k], row);
                    // Two rows of weights 1 + 2 + 1 make 8.
                    s.r += w[k] * c.r / 8, s.g += w[k] * c.g / 8, s.b += w[k] * c.b / 8;
                }
            }
            const double yp = (kr * s.r + kg * s.g + kb * s.b) / 255;
            // Grey gives 128, as blue equals yp. Full blue has yp = 0.0722, so the quotient is 0.5
            // and u = 128 + 112 = 240.
            p.u[static_cast<std::size_t>(j) * (width / 2) + i] = 128 + 224 * (s.b / 255 - yp) / (2 * (1 - kb));
            p.v[static_cast<std::size_t>(j) * (width / 2) + i] = 128 + 224 * (s.r / 255 - yp) / (2 * (1 - kr));
        }
    return p;
}

// The largest difference between an NV12 picture and the reference.
inline double maxError(const Planes& ref, const std::uint8_t* luma, const std::uint8_t* chroma, std::uint32_t pitch) {
    double worst = 0;
    for (int y = 0; y < ref.height; ++y)
        for (int x = 0; x < ref.width; ++x)
            worst = std::max(worst, std::abs(luma[static_cast<std::size_t>(y) * pitch + x] -
                                             ref.y[static_cast<std::size_t>(y) * ref.width + x]));
    for (int j = 0; j < ref.height / 2; ++j)
        for (int i = 0; i < ref.width / 2; ++i) {
            // Chroma bytes alternate u, v, so a chroma row is as long as a luma row and uses the
            // same pitch.
            const std::uint8_t* c = chroma + static_cast<std::size_t>(j) * pitch + 2 * i;
            const std::size_t k = static_cast<std::size_t>(j) * (ref.width / 2) + i;
            worst = std::max({worst, std::abs(c[0] - ref.u[k]), std::abs(c[1] - ref.v[k])});
        }
    return worst;
}

}  // namespace convert_test
