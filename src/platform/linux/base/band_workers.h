// The layer's stand-in for a GPU's many cores. On Windows the copies and the
// video processor's conversion run on the GPU beside the program's thread;
// here they are memory work on the CPU, and at 3840 x 2160 one core needs
// longer for them than a frame lasts. They are split into bands of rows
// that a few worker threads and the calling thread do side by side; the
// call returns when every band is done, as a GPU fence would be waited for
// before the next use. The system code stays single-threaded: it never
// sees these threads.
#pragma once

#include <functional>

namespace platform::base {

// The most bands bandsFor gives: memory bandwidth, not the CPUs, limits a
// copy or a conversion beyond that.
constexpr int kMostBands = 4;

// How many bands work of `rows` rows is best split into: one per CPU the
// process may use, at most kMostBands, and none smaller than `leastRows`;
// while a BandCountOverride lives, the count it says.
int bandsFor(unsigned rows, unsigned leastRows);

// Every banded path must give, byte for byte, what it gives in one band,
// with its band edges anywhere; a machine's CPUs and a test's small
// pictures would otherwise choose one band and hide a fault at an edge. A
// test holds one of these while it runs a path split `bands` ways (1 to
// kMostBands), for any amount of work. One at a time, from one thread.
class BandCountOverride {
public:
    explicit BandCountOverride(int bands);
    ~BandCountOverride();
    BandCountOverride(const BandCountOverride&) = delete;
    BandCountOverride& operator=(const BandCountOverride&) = delete;

private:
    int previous_;
};

// Runs job(0) .. job(parts - 1), part 0 on the calling thread and the others
// on the workers, and returns when all are done. Calls from several threads
// at once take turns. A band job that starts band work of its own (a part
// that copies a texture, say) gets that work's parts run one after another
// on its own thread: the workers are busy with the outer job, and waiting
// for them would never end.
void runInBands(int parts, const std::function<void(int part)>& job);

// Splits [top, bottom) into `parts` consecutive ranges of nearly equal size,
// each starting at a multiple of `align`; part `part` of them.
void bandOf(unsigned top, unsigned bottom, int parts, int part, unsigned align, unsigned& from, unsigned& to);

}  // namespace platform::base
