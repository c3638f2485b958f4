// The NV12 pictures of the zero-copy path: the converter writes the next one
// while an encoder may still read those before it, and the direct NVIDIA
// encoder registers each of them once.
#pragma once

inline constexpr int kRingSize = 4;
