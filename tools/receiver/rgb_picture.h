// A decoded picture turned back into RGB, with the colour description the
// stream carries (BT.709 or BT.601 matrix, studio or full range), so that
// what was captured can be compared with what arrives.
#pragma once

#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

struct SwsContext;

namespace receiver {

class RgbConverter {
public:
    ~RgbConverter();
    // Converts `frame` into `width` x `height` pixels of the given layout
    // (AV_PIX_FMT_RGB24 for PNG files, AV_PIX_FMT_BGR0 for X windows).
    bool convert(const AVFrame* frame, int width, int height, int pixelFormat, std::vector<std::uint8_t>& out);

private:
    SwsContext* context_ = nullptr;
};

bool writePng(const char* path, const std::uint8_t* rgb, int width, int height);

}  // namespace receiver
