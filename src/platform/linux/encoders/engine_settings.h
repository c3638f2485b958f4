// What the x264 and openh264 engines read from the settings alike, so that
// the two encoders give the same Media Foundation setting the same meaning.
#pragma once

#include "platform/linux/encoders/encoder_engine.h"

namespace platform::mf {

// The rate the bit-rate modes aim at: MeanBitRate, or else the output type's
// MF_MT_AVG_BITRATE; 0 when neither is given. x264's quality mode keeps
// pictures under their share of it too (MaxBitRate belongs to the bit-rate
// modes alone); openh264's codes at its quantiser without a bound.
UINT32 meanRate(const EncoderSettings& s);

// Pictures from one IDR picture to the next: the GOP size asked for, or else
// two seconds of pictures.
UINT32 idrInterval(const EncoderSettings& s);

// The constant quantiser (QP of P pictures) for AVEncCommonQuality q
// (0..100): q 0..85 gives 45..18, q 85..100 gives 18..0, rounded.
int quantizerFor(UINT32 quality);

// The quantisers either engine codes at, whatever it derives from the
// curve above. 0 would be lossless coding, which the High, Main and
// Baseline profiles cannot carry (x264 refuses to open for it); 51 is
// H.264's coarsest at 8 bits.
constexpr int kQuantiserMin = 1;
constexpr int kQuantiserMax = 51;

}  // namespace platform::mf
