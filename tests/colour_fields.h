// The colour fields that the X and the sway end-to-end tests paint and read
// back from the decoded picture: primaries, greys and mixes on black, each
// checked in its middle and just inside its corners, so that a channel
// swapped, a range not expanded back or a field out of place shows.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "e2e_pipeline.h"

namespace e2e {

// Fields of kFieldWidth x kFieldHeight at (x, y) on a black 640 x 480 screen.
struct ColourField {
    int x, y;
    std::uint32_t rgb;
};
constexpr int kFieldWidth = 120, kFieldHeight = 100;

inline const std::vector<ColourField>& colourFields() {
    static const std::vector<ColourField> fields = {{20, 20, 0xFF0000},   {170, 20, 0x00FF00},  {320, 20, 0x0000FF},
                                                    {470, 20, 0xFFFFFF},  {20, 170, 0x808080},  {170, 170, 0xFFFF00},
                                                    {320, 170, 0x00FFFF}, {470, 170, 0xFF00FF}, {20, 320, 0x202020},
                                                    {170, 320, 0xE0E0E0}, {320, 320, 0x3060C0}};
    return fields;
}

// The decoded picture shows each field in place in its colour, black
// between them, and full white as full white.
inline void expectColourFields(const Picture& picture) {
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 480);
    for (const ColourField& f : colourFields()) {
        // The middle and the corners just inside the field.
        for (auto [dx, dy] : {std::pair{60, 50}, {6, 6}, {113, 6}, {6, 93}, {113, 93}}) {
            std::uint32_t got = picture.at(f.x + dx, f.y + dy);
            EXPECT_LE(colourDistance(got, f.rgb), 10) << std::hex << "field 0x" << f.rgb << " at " << std::dec
                                                      << f.x + dx << "," << f.y + dy << " is 0x" << std::hex << got;
        }
    }
    EXPECT_LE(colourDistance(picture.at(155, 150), 0x000000), 6);
    EXPECT_LE(colourDistance(picture.at(300, 300), 0x000000), 6);
    EXPECT_GE(picture.at(530, 70) & 0xFF, 249u);
}

}  // namespace e2e
