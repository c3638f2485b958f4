/*
 * Turns settings into the numbers both engines share, with fallbacks for values left at 0.
 */
#include "platform/linux/encoders/engine_settings.h"

#include <algorithm>

namespace platform::mf {

UINT32 meanRate(const EncoderSettings& s) { return s.meanBitrate != 0 ? s.meanBitrate : s.averageBitrate; }

UINT32 idrInterval(const EncoderSettings& s) {
    // 30000/1001 gives 60000 / 1001 = 59 pictures; rates under one picture per two seconds give 1.
    return s.gop > 0 ? s.gop : std::max<UINT32>(1, 2 * s.fpsNumerator / s.fpsDenominator);
}

int quantizerFor(UINT32 quality) {
    float q = static_cast<float>(std::min<UINT32>(quality, 100));
    float qp = q <= 85.0f ? 45.0f - 27.0f * q / 85.0f : 18.0f - 18.0f * (q - 85.0f) / 15.0f;
    // Adding 0.5 rounds: quality 70 gives 22.76, so 23.
    return static_cast<int>(qp + 0.5f);
}

}  // namespace platform::mf
