// Stream rotation of the software video processor: the source rectangle of
// the input, turned clockwise into a scratch picture that the blit then
// scales and converts as an unrotated input.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/linux/video/video_blit.h"

namespace platform::video {

// `source` (inside `input`, not empty) turned clockwise by `quarterTurns`
// (1..3) into `pixels`, tightly packed; the result describes it.
BgraSurface rotateSource(const BgraSurface& input, const RECT& source, int quarterTurns,
                         std::vector<std::uint8_t>& pixels);

}  // namespace platform::video
