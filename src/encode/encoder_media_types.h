// The media types a Media Foundation encoder is configured with (NV12 in,
// H.264 out, BT.709 limited range on both sides) and the parameter sets it
// announces in its output type.
#pragma once

#include <vector>

#include "app/options.h"
#include "platform/mfobjects.h"

// The H.264 output: progressive High profile at the picture size and rate.
HRESULT setOutputType(IMFTransform* transform, const Options& options, int width, int height);
// The NV12 input at the same size and rate.
HRESULT setInputType(IMFTransform* transform, const Options& options, int width, int height);
// The parameter sets the encoder announces in its current output type, or
// nothing; a blob that cannot be read is dropped rather than sent as zeros.
void readSequenceHeader(IMFTransform* transform, std::vector<unsigned char>& header);
