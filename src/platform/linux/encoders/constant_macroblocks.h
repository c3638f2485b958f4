// Which macroblocks of an NV12 picture are the same as in the picture before.
// A desktop is mostly still, and x264 spends most of a picture's time
// analysing macroblocks that did not change; told which ones those are, it
// codes them as skipped without looking. The marker keeps its own copy of
// the previous picture, because the caller's pictures (a ring of textures,
// a reused buffer) are rewritten at any time, and it never calls a
// macroblock constant that differs in a single byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/linux/d3d/texture.h"
#include "platform/linux/encoders/encoder_engine.h"

namespace platform::mf {

class ConstantMacroblocks {
public:
    // The next picture counts as changed everywhere (a new stream, an
    // encoder opened again).
    void reset();
    // Compares `picture` (width x height, both even) with the previous one
    // and keeps it as the new previous one. `flags` gets one byte per 16 x 16
    // macroblock in raster order (edge macroblocks that the picture covers
    // partly included): `constantFlag` where the macroblock's luma and chroma
    // bytes are all unchanged, 0 elsewhere. Returns the number of constant
    // macroblocks. After a picture not worth marking the marker rests for
    // kRestPictures pictures: it compares nothing and marks nothing (all 0),
    // then takes a picture afresh and compares the one after it again. While
    // the whole screen moves (a page scrolled, a video) nearly every
    // picture would go unmarked all the same, and the compare and the kept
    // copy move 36 MB of memory per 2160p picture for nothing.
    // A picture read from one of the layer's textures is compared only in
    // the macroblocks that hold areas written into that texture since it
    // was last marked (a ring of textures, each converted from the same
    // screen copy with only its changed areas): the rest equals what the
    // texture held then, and the screen copy did not change there since, so
    // it equals every picture in between too.
    std::size_t mark(const Nv12Picture& picture, std::uint32_t width, std::uint32_t height, std::uint8_t constantFlag,
                     std::uint8_t* flags);

    // Whether a picture with `constant` of its `count` macroblocks constant
    // is worth marking: where most of it moves (a page scrolled), x264 gives
    // a constant macroblock beside moving ones a zero motion vector against
    // their predicted motion, which costs more bits than its own choice.
    static bool worthMarking(std::size_t constant, std::size_t count) { return constant * 2 >= count; }

    static constexpr int kRestPictures = 15;

    static std::size_t macroblocks(std::uint32_t width, std::uint32_t height) {
        return static_cast<std::size_t>((width + 15) / 16) * ((height + 15) / 16);
    }

private:
    // Rows of one plane that belong to one macroblock row: compares each
    // macroblock's bytes with the kept ones (only those `compare` names,
    // when it is not null), copies those that differ and clears their flag.
    // Bands of macroblock rows run side by side.
    void compareRows(const std::uint8_t* rows, std::size_t pitch, std::uint8_t* kept, std::uint32_t count,
                     std::uint8_t* flags, const std::uint8_t* compare) const;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    // Which macroblocks of `picture` can differ from the previous picture,
    // into compareMb_ and compareRow_; false when all can. Notes the
    // texture's version for the next time it comes.
    bool toCompare(const Nv12Picture& picture, std::uint32_t columns, std::uint32_t mbRows);
    struct Seen {
        std::uint64_t texture;
        std::uint64_t version;
    };
    std::vector<Seen> seen_;  // the textures marked lately, newest last
    std::vector<d3d::Area> written_;
    std::vector<std::uint8_t> compareMb_;   // one per macroblock, in raster order
    std::vector<std::uint8_t> compareRow_;  // one per macroblock row: any of it
    bool valid_ = false;
    int resting_ = 0;                   // pictures still to pass over
    std::vector<std::uint8_t> luma_;    // width x height, rows width apart
    std::vector<std::uint8_t> chroma_;  // width x height / 2
};

}  // namespace platform::mf
