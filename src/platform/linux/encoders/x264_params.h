// The x264 parameters that the x264 transforms encode with, for the engine
// and for the benchmark that compares the transform with x264 called
// directly on the same parameters.
#pragma once

#include <stdint.h>

#include <x264.h>

#include "platform/linux/encoders/encoder_engine.h"

namespace platform::mf {

// Fills `p` for `settings` (see x264_engine.cpp for the mapping);
// E_INVALIDARG when x264 cannot do them.
HRESULT x264ParamsFor(const EncoderSettings& settings, x264_param_t& p);

}  // namespace platform::mf
