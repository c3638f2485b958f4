// Conversions into an NV12 texture that already holds the previous picture
// of the same input: only the output areas that depend on input areas
// written since (or that someone else wrote in the output) are converted
// again. The processor remembers, per output texture, what it last
// converted into it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/linux/d3d/texture.h"
#include "platform/linux/video/video_blit.h"

namespace platform::video {

// The output areas, with even edges inside the target rectangle, whose
// pixels are computed from the input areas `inputAreas` under `plan`;
// appended to `out`. Without scaling or turning an area stays an area of
// the same columns; otherwise its rows stand for whole rows of the target.
void outputAreasFor(const BlitPlan& plan, const std::vector<d3d::Area>& inputAreas, std::vector<d3d::Area>& out);

bool samePlan(const BlitPlan& a, const BlitPlan& b);

class ConversionMemory {
public:
    // The output areas to convert for a blit of `input` (null: no stream)
    // into `output` under `plan`, merged; false when the whole target must
    // be converted.
    bool areasToConvert(const d3d::Texture* input, const d3d::Texture& output, const BlitPlan& plan,
                        std::vector<d3d::Area>& areas);
    // After the blit: the input was converted as it stood at `inputVersion`,
    // and `output` holds that conversion as of its version `outputVersion`.
    void remember(const d3d::Texture* input, std::uint64_t inputVersion, const d3d::Texture& output,
                  std::uint64_t outputVersion, const BlitPlan& plan);

private:
    struct Conversion {
        std::uint64_t output;
        std::uint64_t outputVersion;
        std::uint64_t input;
        std::uint64_t inputVersion;
        BlitPlan plan;
    };
    // One entry per output texture in use: the readback target, or the
    // ring of the zero-copy path.
    std::vector<Conversion> conversions_;
    std::vector<d3d::Area> scratch_;
    std::vector<d3d::Area> rows_;
    std::vector<d3d::Area> inputAreas_;
};

}  // namespace platform::video
