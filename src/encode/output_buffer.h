// The output buffer the program gives an encoder that does not provide its
// own samples.
#pragma once

#include <cstdint>

// Never smaller than this, whatever size the encoder announced: one IDR
// picture of a busy 4K desktop fits.
inline constexpr std::uint32_t kMinOutputBufferSize = 4u << 20;
