#include "capture/turned_pointer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "capture/rotation.h"

namespace {

// A 1-bit DIB's header with the room for its two colours GetDIBits fills.
struct MaskInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colours[2];
};

BITMAPINFOHEADER topDownHeader(int width, int height, WORD bitCount) {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = width;
    h.biHeight = -height;  // rows top-down
    h.biPlanes = 1;
    h.biBitCount = bitCount;
    h.biCompression = BI_RGB;
    return h;
}

// The bits of a monochrome bitmap, 1 for a set bit, one byte a pixel.
bool readMask(HDC dc, HBITMAP mask, int width, int height, std::vector<std::uint8_t>& out) {
    MaskInfo info{};
    info.header = topDownHeader(width, height, 1);
    const int stride = (width + 31) / 32 * 4;  // a DIB's rows are DWORD-aligned
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(stride) * height);
    if (GetDIBits(dc, mask, 0, static_cast<UINT>(height), bits.data(), reinterpret_cast<BITMAPINFO*>(&info),
                  DIB_RGB_COLORS) != height)
        return false;
    // Bit value 1 stands for the table's second colour, white in a mask.
    const bool inverted = info.colours[0].rgbRed != 0;
    out.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool set = ((bits[static_cast<std::size_t>(y) * stride + x / 8] >> (7 - x % 8)) & 1) != 0;
            out[static_cast<std::size_t>(y) * width + x] = set != inverted ? 1 : 0;
        }
    return true;
}

bool readColour(HDC dc, HBITMAP colour, int width, int height, std::vector<std::uint32_t>& out) {
    BITMAPINFO info{};
    info.bmiHeader = topDownHeader(width, height, 32);
    out.resize(static_cast<std::size_t>(width) * height);
    return GetDIBits(dc, colour, 0, static_cast<UINT>(height), out.data(), &info, DIB_RGB_COLORS) == height;
}

// `plane` (width x height) turned for the frame: pixel (x, y) of the shape
// goes where the frame shows that place of it.
template <typename Pixel>
std::vector<Pixel> turnedPlane(const std::vector<Pixel>& plane, DXGI_MODE_ROTATION rotation, int width, int height) {
    int turnedWidth = 0, turnedHeight = 0;
    uprightSize(rotation, width, height, turnedWidth, turnedHeight);
    std::vector<Pixel> out(plane.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const POINT to = framePoint(rotation, turnedWidth, turnedHeight, x, y);
            out[static_cast<std::size_t>(to.y) * turnedWidth + to.x] = plane[static_cast<std::size_t>(y) * width + x];
        }
    return out;
}

// A monochrome bitmap from one byte a pixel, in CreateBitmap's WORD-aligned rows.
HBITMAP maskBitmap(const std::vector<std::uint8_t>& pixels, int width, int height) {
    const int stride = (width + 15) / 16 * 2;
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(stride) * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (pixels[static_cast<std::size_t>(y) * width + x] != 0)
                bits[static_cast<std::size_t>(y) * stride + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    return CreateBitmap(width, height, 1, 1, bits.data());
}

// A 32-bit DIB section, so that the alpha channel stays as it was.
HBITMAP colourBitmap(HDC dc, const std::vector<std::uint32_t>& pixels, int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader = topDownHeader(width, height, 32);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr || bits == nullptr) return bitmap;
    std::memcpy(bits, pixels.data(), pixels.size() * sizeof(std::uint32_t));
    return bitmap;
}

}  // namespace

void TurnedPointer::clear() {
    if (icon_ != nullptr) DestroyIcon(icon_);
    icon_ = nullptr;
    rotation_ = DXGI_MODE_ROTATION_IDENTITY;
}

bool TurnedPointer::make(const ICONINFO& icon, DXGI_MODE_ROTATION rotation) {
    clear();
    BITMAP mask{};
    if (icon.hbmMask == nullptr || GetObject(icon.hbmMask, sizeof(mask), &mask) != sizeof(mask)) return false;
    const int width = mask.bmWidth;
    // A monochrome cursor's mask holds its AND half over its XOR half.
    const bool monochrome = icon.hbmColor == nullptr;
    const int height = monochrome ? mask.bmHeight / 2 : mask.bmHeight;
    if (width <= 0 || height <= 0) return false;
    int turnedWidth = 0, turnedHeight = 0;
    uprightSize(rotation, width, height, turnedWidth, turnedHeight);

    HDC dc = CreateCompatibleDC(nullptr);
    if (dc == nullptr) return false;
    std::vector<std::uint8_t> maskBits;
    std::vector<std::uint32_t> colour;
    bool read = readMask(dc, icon.hbmMask, width, monochrome ? 2 * height : height, maskBits);
    if (read && !monochrome) read = readColour(dc, icon.hbmColor, width, height, colour);
    HBITMAP turnedMask = nullptr;
    HBITMAP turnedColour = nullptr;
    if (read) {
        const std::size_t half = static_cast<std::size_t>(width) * height;
        std::vector<std::uint8_t> andHalf(maskBits.begin(), maskBits.begin() + static_cast<std::ptrdiff_t>(half));
        std::vector<std::uint8_t> turned = turnedPlane(andHalf, rotation, width, height);
        if (monochrome) {
            std::vector<std::uint8_t> xorHalf(maskBits.begin() + static_cast<std::ptrdiff_t>(half), maskBits.end());
            std::vector<std::uint8_t> turnedXor = turnedPlane(xorHalf, rotation, width, height);
            turned.insert(turned.end(), turnedXor.begin(), turnedXor.end());
        }
        turnedMask = maskBitmap(turned, turnedWidth, monochrome ? 2 * turnedHeight : turnedHeight);
        if (!monochrome)
            turnedColour = colourBitmap(dc, turnedPlane(colour, rotation, width, height), turnedWidth, turnedHeight);
    }
    const POINT hot = framePoint(rotation, turnedWidth, turnedHeight, static_cast<LONG>(icon.xHotspot),
                                 static_cast<LONG>(icon.yHotspot));
    if (turnedMask != nullptr && (monochrome || turnedColour != nullptr)) {
        // The icon's own hot spot is never used: the drawing places it.
        ICONINFO made{};
        made.fIcon = icon.fIcon;
        made.xHotspot = static_cast<DWORD>(hot.x < 0 ? 0 : hot.x);
        made.yHotspot = static_cast<DWORD>(hot.y < 0 ? 0 : hot.y);
        made.hbmMask = turnedMask;
        made.hbmColor = turnedColour;
        icon_ = CreateIconIndirect(&made);
    }
    // The icon holds copies of its bitmaps.
    if (turnedColour != nullptr) DeleteObject(turnedColour);
    if (turnedMask != nullptr) DeleteObject(turnedMask);
    DeleteDC(dc);
    if (icon_ == nullptr) return false;
    rotation_ = rotation;
    hotX_ = static_cast<int>(hot.x);
    hotY_ = static_cast<int>(hot.y);
    return true;
}
