#include "platform/linux/encoders/constant_macroblocks.h"

#include <algorithm>
#include <cstring>

#include "platform/linux/base/band_workers.h"

namespace platform::mf {

namespace {

// 16 bytes differ: two 8-byte loads each side, which compilers turn into
// one vector compare.
inline bool differ16(const std::uint8_t* a, const std::uint8_t* b) {
    std::uint64_t a0, a1, b0, b1;
    std::memcpy(&a0, a, 8);
    std::memcpy(&a1, a + 8, 8);
    std::memcpy(&b0, b, 8);
    std::memcpy(&b1, b + 8, 8);
    return ((a0 ^ b0) | (a1 ^ b1)) != 0;
}

}  // namespace

// More textures than a ring of them holds: one not among them counts as new.
constexpr std::size_t kMostSeen = 16;
// Macroblocks worth a band of their own (a worker woken for fewer costs
// more CPU than it saves time).
constexpr std::uint32_t kLeastMacroblocksPerBand = 1000;

void ConstantMacroblocks::reset() {
    valid_ = false;
    resting_ = 0;
    seen_.clear();
}

bool ConstantMacroblocks::toCompare(const Nv12Picture& picture, std::uint32_t columns, std::uint32_t mbRows) {
    if (picture.texture == nullptr) return false;
    const d3d::Texture& texture = *picture.texture;
    auto found = std::find_if(seen_.begin(), seen_.end(), [&](const Seen& s) { return s.texture == texture.id(); });
    bool known = false;
    if (found != seen_.end()) {
        known = texture.areasWrittenSince(found->version, written_);
        seen_.erase(found);
    }
    if (seen_.size() == kMostSeen) seen_.erase(seen_.begin());
    seen_.push_back(Seen{texture.id(), texture.version()});
    if (!known) return false;
    d3d::macroblocksTouched(written_, texture.height(), columns, mbRows, compareMb_, compareRow_);
    return true;
}

void ConstantMacroblocks::compareRows(const std::uint8_t* rows, std::size_t pitch, std::uint8_t* kept,
                                      std::uint32_t count, std::uint8_t* flags, const std::uint8_t* compare) const {
    const std::uint32_t whole = width_ / 16;
    const std::uint32_t rest = width_ % 16;
    for (std::uint32_t y = 0; y < count; ++y) {
        const std::uint8_t* row = rows + y * pitch;
        std::uint8_t* keptRow = kept + static_cast<std::size_t>(y) * width_;
        for (std::uint32_t mb = 0; mb < whole; ++mb) {
            if (compare != nullptr && compare[mb] == 0) continue;
            const std::size_t x = static_cast<std::size_t>(mb) * 16;
            if (differ16(row + x, keptRow + x)) {
                std::memcpy(keptRow + x, row + x, 16);
                flags[mb] = 0;
            }
        }
        if (rest != 0 && (compare == nullptr || compare[whole] != 0)) {
            const std::size_t x = static_cast<std::size_t>(whole) * 16;
            if (std::memcmp(row + x, keptRow + x, rest) != 0) {
                std::memcpy(keptRow + x, row + x, rest);
                flags[whole] = 0;
            }
        }
    }
}

std::size_t ConstantMacroblocks::mark(const Nv12Picture& picture, std::uint32_t width, std::uint32_t height,
                                      std::uint8_t constantFlag, std::uint8_t* flags) {
    const std::uint32_t columns = (width + 15) / 16, mbRows = (height + 15) / 16;
    const bool restricted = toCompare(picture, columns, mbRows);
    if (resting_ > 0) {
        --resting_;
        std::memset(flags, 0, static_cast<std::size_t>(columns) * mbRows);
        return 0;
    }
    if (!valid_ || width != width_ || height != height_) {
        width_ = width;
        height_ = height;
        luma_.resize(static_cast<std::size_t>(width) * height);
        chroma_.resize(static_cast<std::size_t>(width) * (height / 2));
        for (std::uint32_t y = 0; y < height; ++y)
            std::memcpy(luma_.data() + static_cast<std::size_t>(y) * width, picture.luma + y * picture.lumaPitch,
                        width);
        for (std::uint32_t y = 0; y < height / 2; ++y)
            std::memcpy(chroma_.data() + static_cast<std::size_t>(y) * width, picture.chroma + y * picture.chromaPitch,
                        width);
        std::memset(flags, 0, static_cast<std::size_t>(columns) * mbRows);
        valid_ = true;
        return 0;
    }
    // Macroblock rows are independent: at 2160p the compare reads 25 MB,
    // so it goes in bands of rows side by side, as the layer's other
    // per-pixel work does. Each band costs a worker's wake-up, about as
    // much CPU as comparing a few hundred macroblocks, so the bands follow
    // the macroblocks to compare: the few of a still desktop with a clock
    // go in one.
    const std::size_t compared = restricted
                                     ? static_cast<std::size_t>(std::count(compareMb_.begin(), compareMb_.end(), 1))
                                     : static_cast<std::size_t>(columns) * mbRows;
    std::size_t counted[base::kMostBands] = {};
    // (bandsFor counts macroblocks here, not rows.)
    const int parts = base::bandsFor(static_cast<unsigned>(compared), kLeastMacroblocksPerBand);
    base::runInBands(parts, [&](int part) {
        unsigned from = 0, to = 0;
        base::bandOf(0, mbRows, parts, part, 1, from, to);
        for (std::uint32_t mbY = from; mbY < to; ++mbY) {
            std::uint8_t* rowFlags = flags + static_cast<std::size_t>(mbY) * columns;
            std::memset(rowFlags, constantFlag, columns);
            if (restricted && compareRow_[mbY] == 0) {
                counted[part] += columns;
                continue;
            }
            const std::uint8_t* compare =
                restricted ? compareMb_.data() + static_cast<std::size_t>(mbY) * columns : nullptr;
            // Luma rows 16 mbY.., chroma rows 8 mbY..; the last macroblock
            // row may cover fewer.
            const std::uint32_t lumaTop = mbY * 16, chromaTop = mbY * 8;
            compareRows(picture.luma + lumaTop * picture.lumaPitch, picture.lumaPitch,
                        luma_.data() + static_cast<std::size_t>(lumaTop) * width, std::min(16u, height - lumaTop),
                        rowFlags, compare);
            compareRows(picture.chroma + chromaTop * picture.chromaPitch, picture.chromaPitch,
                        chroma_.data() + static_cast<std::size_t>(chromaTop) * width,
                        std::min(8u, height / 2 - chromaTop), rowFlags, compare);
            counted[part] += static_cast<std::size_t>(std::count(rowFlags, rowFlags + columns, constantFlag));
        }
    });
    std::size_t constant = 0;
    for (int part = 0; part < parts; ++part) constant += counted[part];
    if (!worthMarking(constant, static_cast<std::size_t>(columns) * mbRows)) {
        valid_ = false;
        resting_ = kRestPictures;
    }
    return constant;
}

}  // namespace platform::mf
