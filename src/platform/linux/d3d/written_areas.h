// What a texture records as written: the one place of the layer that does
// rectangle geometry, and the record that copies, conversions, the
// constant-macroblock marker and the X grabber read.
//
// Copies and conversions of a whole frame cost the whole frame even when
// only a line of text changed. Every texture therefore keeps a short,
// versioned history of the areas written into it by writers that say what
// they write (the capture frame's grabber, copies, the pointer drawn
// through a device context, the video processor), so that a copy or a
// conversion into a texture that already holds the earlier content moves
// only the areas written since. A write that says nothing (the writable
// accessors) counts as a write of everything: the history starts again.
// Areas are the record's only form; a reader that wants rows takes the rows
// an area spans.
//
// Threads. Any thread may make an unrecorded write (an encoder that locks
// a surface buffer takes the writable data): it only bumps the atomic
// version. The writer that holds the texture records (the main thread: the
// grabber, copies, the video processor, the pointer); readers on any thread
// (the marker runs on x264's or an asynchronous transform's thread) ask
// what was written since a version. The history has a lock of its own, so
// that a reader on another thread never sees it half changed; the pixels
// have none, and the ring of pictures keeps a texture that an encoder
// still reads from being written.
//
// Lending. A texture that allows lending (the X frame, whose storage is one
// of two shared-memory segments) lets a copy into a plain texture of the
// same row layout take its storage instead of its bytes; the copy records
// the same areas as a byte copy would, so the record never tells the two
// apart. Only a texture that the CPU never maps may borrow, so that no
// pointer handed out outlives the memory it points into, and a lender
// never borrows: a chain of borrowers could then read memory whose lender
// went away. Neither may write memory that the other reads: a borrower
// takes its own bytes before its first write, and a lender gets every
// borrower of the memory it is about to write to take its own bytes first
// (or switches to other memory). texture_lending.cpp keeps that rule.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/win32.h"

namespace platform::d3d {

// Rows [top, bottom) and columns [left, right) of a texture's storage. A
// column is a pixel of a BGRA texture and a byte of an NV12 one, whose
// chroma rows hold a Cb/Cr pair per two columns.
struct Area {
    UINT left;
    UINT top;
    UINT right;
    UINT bottom;
};

bool isEmpty(const Area& a);
// The smallest area holding both.
Area areaAround(const Area& a, const Area& b);
std::uint64_t pixelsIn(const std::vector<Area>& areas);
// Joins areas that overlap or touch into the rectangle around them, and
// then, while there are more than `most`, the two whose joining adds the
// fewest pixels: each area costs a pass of its own, and areas side by side
// on the same rows (a window here, a clock there) stay apart. Sorted by
// top, then left; empty ones are dropped.
void mergeAreas(std::vector<Area>& areas, std::size_t most = 8);
// The rows the areas span, across columns [left, right): sorted, and those
// that overlap or touch joined. For readers to whom any written pixel of a
// row stands for the whole row (a scaled or turned picture).
void spanColumns(std::vector<Area>& areas, UINT left, UINT right);
// The areas cut into `parts` pieces of nearly equal pixel counts, each cut
// between rows a multiple of `align` rows into its area (whose top is
// such a multiple too); the pieces of part `part` into `out`.
void splitAreas(const std::vector<Area>& areas, int parts, int part, UINT align, std::vector<Area>& out);

// Areas grown row by row (upwards too, for a source that holds its rows
// bottom first): a run of written pixels on a row that overlaps the columns
// of an area ending at most `joinGap` rows before it extends that area (the
// rows between count as written too). Beyond `mostOpen` areas, changes are
// scattered all over, and one area around them all stands for them.
class AreaSweep {
public:
    AreaSweep(UINT joinGap, std::size_t mostOpen) : joinGap_(joinGap), mostOpen_(mostOpen) {}
    void add(UINT row, UINT left, UINT right);
    const std::vector<Area>& areas() const { return areas_; }

private:
    UINT joinGap_;
    std::size_t mostOpen_;
    std::vector<Area> areas_;
};

// The pieces of `areas` that no area of `covers` covers; pieces of the same
// columns on neighbouring rows are joined, so that each is asked for once.
std::vector<Area> uncovered(const std::vector<Area>& areas, const std::vector<Area>& covers);

// Which 16 x 16 macroblocks of an NV12 picture `areas` of its storage touch
// (storage rows from `lumaRows` on are chroma rows, 8 to a macroblock; a
// macroblock holds 16 columns of luma and 16 bytes, 8 Cb/Cr pairs, of
// chroma): a 1 per touched macroblock in `perBlock` (raster order, `columns`
// x `blockRows`) and per macroblock row with any in `perRow`.
void macroblocksTouched(const std::vector<Area>& areas, UINT lumaRows, UINT columns, UINT blockRows,
                        std::vector<std::uint8_t>& perBlock, std::vector<std::uint8_t>& perRow);

// The Windows rectangles that callers hand in (damage, the video
// processor's source, destination and target), which may reach outside a
// surface or be empty.
bool isEmpty(const RECT& r);
// What `r` and `bounds` share; empty (all zero) when nothing.
RECT intersection(const RECT& r, const RECT& bounds);
// `r` as an area; coordinates below zero count as zero.
Area areaOf(const RECT& r);
RECT rectOf(const Area& a);

// The versioned history of one texture's written areas. `columns` and
// `rows` bound every recorded area; `planeBorder` is the first chroma row
// of an NV12 texture (areas are merged within each plane: in storage the
// chroma rows follow the luma rows, and an area across that border would
// stand for the picture's bottom and top at once), or `rows` for one plane.
class WrittenAreas {
public:
    void setBounds(UINT columns, UINT rows, UINT planeBorder);
    // A value that changes with every write.
    std::uint64_t version() const { return version_.load(); }
    // A write that says nothing of what it wrote; any thread.
    void unrecordedWrite() { ++version_; }
    // The writer records `area` as written; returns the version this write
    // made.
    std::uint64_t note(const Area& area);
    // The same for several areas written by one write (a copy), under one
    // version.
    std::uint64_t note(const std::vector<Area>& areas);
    // The areas written after `version`, merged within each plane; false
    // when they are not known (an unrecorded write, or more writes than the
    // history keeps), and then everything counts as written.
    bool since(std::uint64_t version, std::vector<Area>& areas) const;
    // mergeAreas, for two planes each on its own, every area first cut to
    // the bounds.
    void mergeWithinPlanes(std::vector<Area>& areas) const;

private:
    struct Written {
        std::uint64_t version;
        Area area;
    };
    // Under lock_: the version of a write about to be recorded.
    std::uint64_t nextRecordedVersionLocked();
    void recordLocked(std::uint64_t version, const Area& area);

    UINT columns_ = 0;
    UINT rows_ = 0;
    UINT planeBorder_ = 0;
    std::atomic<std::uint64_t> version_{1};
    // Guards the history and the two versions beside it.
    mutable std::mutex lock_;
    std::deque<Written> history_;
    std::uint64_t historyFrom_ = 1;      // the history covers every write after this version
    std::uint64_t recordedVersion_ = 1;  // the version after the last recorded write
};

}  // namespace platform::d3d
