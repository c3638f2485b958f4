// Rate control, GOP and latency settings of a Media Foundation encoder,
// applied through its ICodecAPI.
#pragma once

#include "app/options.h"
#include "platform/mfobjects.h"

// Applies the live-stream settings of `options` and logs the rate control
// chosen and each labelled setting the encoder refuses.
void applyEncoderSettings(ICodecAPI* codec, const Options& options);
