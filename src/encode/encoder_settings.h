// Rate control, GOP and latency settings of a Media Foundation encoder,
// applied through its ICodecAPI.
#pragma once

#include "app/options.h"
#include "platform/mfobjects.h"

// What an encoder reads before its output type is set: no B-pictures. Its
// result is not looked at; applyEncoderSettings sets it again.
void applyEarlySettings(ICodecAPI* codec);
// Applies the live-stream settings of `options` and logs the rate control
// chosen and each labelled setting the encoder refuses.
void applyEncoderSettings(ICodecAPI* codec, const Options& options);
