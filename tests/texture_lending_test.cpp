// A copy of the X frame takes the frame's memory instead of its bytes. What
// the copy holds must stay as it was copied whatever the frame does next
// (moves to other memory, is written where it lent, goes away), a write
// into the copy must never reach the frame, and a copy of the copy must
// still move only what changed. Where the layouts differ, or the copy is
// one the CPU maps, the bytes are copied.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "app/com_ptr.h"
#include "platform/linux/d3d/capture_descriptions.h"
#include "platform/linux/d3d/texture.h"

namespace {

using platform::d3d::Area;
using platform::d3d::Texture;

constexpr int kWidth = 64, kHeight = 8;  // rows of 256 bytes, as plain textures lay them out
constexpr std::uint32_t kPitch = kWidth * 4;

std::uint32_t pixel(const Texture& t, int x, int y) {
    std::uint32_t value;
    std::memcpy(&value, t.row(static_cast<UINT>(y)) + x * 4, 4);
    return value;
}

void paint(std::uint8_t* memory, int x, int y, std::uint32_t value) {
    std::memcpy(memory + y * kPitch + x * 4, &value, 4);
}

// The frame as the X grabber keeps it: over memory of its own, in two
// pieces that it lends and switches between. `freed` counts the release.
struct Frame {
    explicit Frame(int* freed) {
        for (auto& m : memory) m = std::make_unique<std::uint8_t[]>(kPitch * kHeight);
        std::uint8_t* first = memory[0].get();
        // The memory goes with the texture, as the segments do: a copy that
        // still read it afterwards would read freed memory.
        texture.attach(
            Texture::createOver(platform::dxgi::frameTextureDesc(kWidth, kHeight), first, kPitch, [this, freed] {
                memory[0].reset();
                memory[1].reset();
                ++*freed;
            }));
        texture->allowLending();
        std::memset(first, 0x11, kPitch * kHeight);
    }
    // Moves to the other piece, brought up to date, and writes one pixel
    // there, as the next grab does.
    void grabInto(int piece, int x, int y, std::uint32_t value) {
        std::memcpy(memory[piece].get(), texture->data(), kPitch * kHeight);
        texture->switchStorage(memory[piece].get());
        paint(memory[piece].get(), x, y, value);
        texture->noteWritten(
            Area{static_cast<UINT>(x), static_cast<UINT>(y), static_cast<UINT>(x + 1), static_cast<UINT>(y + 1)});
    }
    std::unique_ptr<std::uint8_t[]> memory[2];
    CP<Texture> texture;
};

CP<Texture> plainTexture(int width, UINT cpuAccess = 0) {
    D3D11_TEXTURE2D_DESC desc = platform::dxgi::frameTextureDesc(width, kHeight);
    if (cpuAccess != 0) {
        desc.Usage = D3D11_USAGE_STAGING;
        desc.BindFlags = 0;
        desc.CPUAccessFlags = cpuAccess;
    }
    CP<Texture> t;
    t.attach(Texture::create(desc, nullptr));
    return t;
}

TEST(TextureLending, TheCopyKeepsWhatItTookWhileTheFrameMovesOnIsWrittenOrGoesAway) {
    int freed = 0;
    auto frame = std::make_unique<Frame>(&freed);
    CP<Texture> desktop = plainTexture(kWidth);
    desktop->copyFrom(*frame->texture.get());
    EXPECT_TRUE(frame->texture->lends(frame->memory[0].get()));
    EXPECT_EQ(pixel(*desktop.get(), 3, 2), 0x11111111u);

    // The next frame goes into the other piece; the copy still shows the
    // one it took, and then takes the new one, freeing the first piece.
    frame->grabInto(1, 3, 2, 0xAABBCCDD);
    EXPECT_EQ(pixel(*desktop.get(), 3, 2), 0x11111111u);
    desktop->copyFrom(*frame->texture.get());
    EXPECT_EQ(pixel(*desktop.get(), 3, 2), 0xAABBCCDDu);
    EXPECT_FALSE(frame->texture->lends(frame->memory[0].get()));
    EXPECT_TRUE(frame->texture->lends(frame->memory[1].get()));

    // A write into the lent memory through the frame itself: the copy
    // takes its own bytes first.
    frame->texture->writableRow(2)[3 * 4] = 0x00;
    EXPECT_EQ(pixel(*desktop.get(), 3, 2), 0xAABBCCDDu);
    EXPECT_FALSE(frame->texture->lends(frame->memory[1].get()));

    // A write into the copy never reaches the frame.
    desktop->copyFrom(*frame->texture.get());
    std::memset(desktop->writableRow(5), 0x77, kPitch);
    EXPECT_EQ(pixel(*frame->texture.get(), 0, 5), 0x11111111u);
    EXPECT_EQ(pixel(*desktop.get(), 0, 5), 0x77777777u);

    // The frame goes away while lent: the copy keeps its image.
    desktop->copyFrom(*frame->texture.get());
    const std::uint32_t taken = pixel(*desktop.get(), 3, 2);
    frame.reset();
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(pixel(*desktop.get(), 3, 2), taken);
    EXPECT_EQ(pixel(*desktop.get(), 0, 5), 0x11111111u);
}

TEST(TextureLending, ACopyOfTheCopyMovesOnlyWhatChanged) {
    int freed = 0;
    Frame frame(&freed);
    CP<Texture> desktop = plainTexture(kWidth), compose = plainTexture(kWidth);
    desktop->copyFrom(*frame.texture.get());
    compose->copyFrom(*desktop.get());
    const std::uint64_t before = compose->version();

    frame.grabInto(1, 10, 4, 0x01020304);
    desktop->copyFrom(*frame.texture.get());
    compose->copyFrom(*desktop.get());
    EXPECT_EQ(pixel(*compose.get(), 10, 4), 0x01020304u);
    EXPECT_EQ(pixel(*compose.get(), 11, 4), 0x11111111u);
    std::vector<Area> moved;
    ASSERT_TRUE(compose->areasWrittenSince(before, moved));
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].left, 10u);
    EXPECT_EQ(moved[0].top, 4u);
    EXPECT_EQ(moved[0].right, 11u);
    EXPECT_EQ(moved[0].bottom, 5u);
}

TEST(TextureLending, OtherLayoutsAndMappedCopiesTakeBytes) {
    int freed = 0;
    Frame frame(&freed);
    // A narrower frame would do as well; here the copies differ instead:
    // one whose rows are padded otherwise, one the CPU reads.
    CP<Texture> staging = plainTexture(kWidth, D3D11_CPU_ACCESS_READ);
    staging->copyFrom(*frame.texture.get());
    EXPECT_FALSE(frame.texture->lends(staging->data()));
    EXPECT_NE(staging->data(), frame.texture->data());
    EXPECT_EQ(pixel(*staging.get(), 63, 7), 0x11111111u);

    int otherFreed = 0;
    {
        // 60 pixels: the frame's rows are 240 bytes, a plain texture's 256.
        auto memory = std::make_unique<std::uint8_t[]>(240 * kHeight);
        std::memset(memory.get(), 0x22, 240 * kHeight);
        CP<Texture> narrow;
        narrow.attach(Texture::createOver(platform::dxgi::frameTextureDesc(60, kHeight), memory.get(), 240,
                                          [&otherFreed] { ++otherFreed; }));
        narrow->allowLending();
        CP<Texture> copy = plainTexture(60);
        copy->copyFrom(*narrow.get());
        EXPECT_FALSE(narrow->lends(copy->data()));
        EXPECT_EQ(pixel(*copy.get(), 59, 7), 0x22222222u);
    }
    EXPECT_EQ(otherFreed, 1);
}

}  // namespace
