// One pass of pictures through x264 called directly with the parameters the
// x264 transforms would give it, for the benchmarks that weigh x264's own
// choices (presets, thread counts, the marks of unchanged macroblocks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/linux/encoders/x264_params.h"

struct X264Pass {
    // Per picture: wall time of the encode call and CPU time of the whole
    // process during it (x264's threads included).
    std::vector<double> wallMs, cpuMs;
    std::size_t bytes = 0;
    double psnrSum = 0;  // luma, over the pictures, when asked for
    double psnrMin = 1e9;
    int pictures = 0;
};

// Encodes `scene` (NV12 pictures of the settings' size, rows unpadded) with
// a fresh encoder. With `psnr` x264 reports the luma PSNR of its own
// reconstruction (what a decoder shows). `prepare`, when given, is called
// for each picture just before it is encoded, inside its timing.
bool encodeAll(const platform::mf::EncoderSettings& settings, bool psnr,
               const std::vector<std::vector<std::uint8_t>>& scene, X264Pass& pass,
               const std::function<void(x264_picture_t&)>& prepare = {});

double median(std::vector<double> v);
double percentile(std::vector<double> v, double p);
