// Which kernel set the processor runs: the widest this processor has,
// found once; tests and the benchmark may pin another to compare them.
#include "platform/linux/video/video_kernels.h"

namespace platform::video {

namespace {
const Kernels* pinned = nullptr;
}

const Kernels& activeKernels() {
    if (pinned != nullptr) return *pinned;
    static const Kernels* best = avx512Kernels() != nullptr ? avx512Kernels()
                                 : avx2Kernels() != nullptr ? avx2Kernels()
                                                            : &scalarKernels();
    return *best;
}

void useKernels(const Kernels* kernels) { pinned = kernels; }

}  // namespace platform::video
