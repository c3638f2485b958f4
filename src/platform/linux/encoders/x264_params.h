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

// Whether the preset the settings choose filters at all, whatever the
// quantiser.
bool x264PresetFilters(const EncoderSettings& settings);

// Whether a picture coded at `quantiser` with `p`'s loop filter setting and
// strengths is filtered (deblocking_line.h).
bool filterActsAt(const x264_param_t& p, int quantiser);

}  // namespace platform::mf
