// Quality mode's guard on the link: the x264 transform codes at a constant
// quantiser, which keeps text sharp at a few hundred kbit/s on a desktop but
// lets a picture of noise, a photograph or a video grow without bound (a
// 640 x 480 picture of noise is 600 kB at QP 18). So each picture that
// comes out larger than its share of the output type's average bit rate
// raises the quantiser for the next ones by what halves its size (6 per
// doubling), and each picture below half its share lowers it one step
// again, never below the quality's own quantiser. IDR pictures, larger by
// nature, neither raise nor lower it.
#pragma once

#include <cstddef>

namespace platform::mf {

class QuantiserCap {
public:
    // `share`: bytes per picture at the average bit rate; 0 leaves the
    // quantiser alone.
    QuantiserCap(int quantiser, std::size_t share) : base_(quantiser), share_(share) {}

    // The quantiser for the next picture.
    int next() const { return base_ + raised_; }
    // Whether it is above the quality's own.
    bool raised() const { return raised_ > 0; }
    void coded(std::size_t bytes, bool idr);

private:
    int base_;
    std::size_t share_;
    int raised_ = 0;
};

}  // namespace platform::mf
