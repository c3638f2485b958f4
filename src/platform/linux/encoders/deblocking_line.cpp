#include "platform/linux/encoders/deblocking_line.h"

#include <algorithm>

namespace platform::mf {

namespace {

// The lowest index of the alpha and beta tables whose entry is not 0.
constexpr int kFirstActingIndex = 16;

}  // namespace

int highestUnfilteredQuantiser(int alphaStrength, int betaStrength, int chromaOffset) {
    // Both alpha and beta must be above 0 for a sample to change, so the
    // larger offset does not decide: the smaller one does. A positive
    // chroma offset filters chroma edges at a lower luma quantiser.
    const int line = kFirstActingIndex - 1 - 2 * std::min(alphaStrength, betaStrength) - std::max(0, chromaOffset);
    return std::clamp(line, -1, 51);
}

bool filterActs(bool filterWanted, int quantiser, int alphaStrength, int betaStrength, int chromaOffset) {
    return filterWanted && quantiser > highestUnfilteredQuantiser(alphaStrength, betaStrength, chromaOffset);
}

}  // namespace platform::mf
