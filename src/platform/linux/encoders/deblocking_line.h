// Where H.264's loop filter starts to act, so that x264 can leave it off
// below that quantiser.
//
// The filter smooths an edge between two blocks only where the step across
// it is smaller than alpha and the steps beside it smaller than beta. Both
// come from tables indexed by the edge's quantiser (the mean of the two
// blocks', plus the slice's alpha or beta offset), and both tables are 0
// for indices 0 to 15: no step is smaller than 0, so at those quantisers
// the filter leaves every sample as it is, and all it costs is the time to
// find that out. Chroma edges use the chroma quantiser, which is at most
// the luma one plus the chroma offset. The line is the highest quantiser at
// which neither plane is filtered (x264 itself skips its inner edges there).
#pragma once

namespace platform::mf {

// The highest quantiser (0 to 51) at which the loop filter changes no
// sample, for x264's alpha and beta strengths (-6..6: the slice header
// carries them as they are, and the index adds twice each) and the
// picture's chroma quantiser offset (-12..12); -1 when it acts at every
// quantiser.
int highestUnfilteredQuantiser(int alphaStrength, int betaStrength, int chromaOffset);

// Whether a picture coded at `quantiser` is filtered: only when its encoder
// filters at all (`filterWanted`, the preset's choice) and the quantiser is
// above the line.
bool filterActs(bool filterWanted, int quantiser, int alphaStrength, int betaStrength, int chromaOffset);

}  // namespace platform::mf
