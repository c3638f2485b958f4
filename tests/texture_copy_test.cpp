// CopyResource between system-memory textures: a copy of the capture frame
// moves only the rows written since the destination last took a copy, and
// falls back to the whole texture whenever it cannot tell.
#include <gtest/gtest.h>

#include <cstring>

#include "app/com_ptr.h"
#include "platform/d3d11.h"
#include "platform/linux/d3d/texture.h"

namespace {

using platform::d3d::Texture;

class TextureCopy : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                    device.put(), nullptr, context.put()),
                  S_OK);
        frame.attach(make());
        desktop.attach(make());
        other.attach(make());
    }
    // A default texture, or a staging one that the CPU maps.
    ID3D11Texture2D* make(bool staging = false) {
        D3D11_TEXTURE2D_DESC d{};
        d.Width = kWidth;
        d.Height = kHeight;
        d.MipLevels = d.ArraySize = 1;
        d.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
        d.SampleDesc.Count = 1;
        d.BindFlags = staging ? 0 : D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
        d.Usage = staging ? D3D11_USAGE_STAGING : D3D11_USAGE_DEFAULT;
        d.CPUAccessFlags = staging ? D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE : 0;
        ID3D11Texture2D* t = nullptr;
        EXPECT_EQ(device->CreateTexture2D(&d, nullptr, &t), S_OK);
        return t;
    }
    Texture* source() { return platform::d3d::textureFrom(frame.get()); }
    Texture* target() { return platform::d3d::textureFrom(desktop.get()); }
    // The capture frame's writer: rows [top, bottom) get `value`, recorded.
    void write(UINT top, UINT bottom, std::uint8_t value) {
        for (UINT y = top; y < bottom; ++y) std::memset(source()->unrecordedRow(y), value, kWidth * 4);
        source()->noteWritten(source()->rows(top, bottom));
    }
    // Marks the target's rows behind the texture's back, to see which rows
    // a copy moves.
    void scribble(std::uint8_t value) {
        for (UINT y = 0; y < kHeight; ++y) std::memset(target()->unrecordedRow(y), value, kWidth * 4);
    }
    void copy() { context->CopyResource(desktop.get(), frame.get()); }
    bool rowIs(UINT y, std::uint8_t value) {
        const Texture* t = target();
        for (UINT x = 0; x < kWidth * 4; ++x)
            if (t->row(y)[x] != value) return false;
        return true;
    }
    bool sameAsSource() {
        for (UINT y = 0; y < kHeight; ++y)
            if (std::memcmp(static_cast<const Texture*>(target())->row(y),
                            static_cast<const Texture*>(source())->row(y), kWidth * 4) != 0)
                return false;
        return true;
    }

    static constexpr UINT kWidth = 40;
    static constexpr UINT kHeight = 30;
    CP<ID3D11Device> device;
    CP<ID3D11DeviceContext> context;
    CP<ID3D11Texture2D> frame, desktop, other;
};

TEST_F(TextureCopy, OnlyRowsWrittenSinceTheLastCopyMove) {
    write(0, kHeight, 1);
    copy();
    EXPECT_TRUE(sameAsSource());

    write(5, 8, 2);
    write(20, 22, 3);
    write(7, 10, 4);  // overlaps the first band
    scribble(9);
    copy();
    for (UINT y = 0; y < kHeight; ++y) {
        bool written = (y >= 5 && y < 10) || (y >= 20 && y < 22);
        EXPECT_EQ(rowIs(y, 9), !written) << "row " << y;
    }
    // Nothing written since: nothing moves.
    copy();
    EXPECT_TRUE(rowIs(0, 9));
}

TEST_F(TextureCopy, CopiesOfACopyMoveOnlyTheRowsItTook) {
    // frame -> desktop -> other, as the capture frame, the desktop texture
    // and the compose texture of a picture.
    auto copyOn = [&] { context->CopyResource(other.get(), desktop.get()); };
    auto otherRowIs = [&](UINT y, std::uint8_t value) {
        const Texture* t = platform::d3d::textureFrom(other.get());
        for (UINT x = 0; x < kWidth * 4; ++x)
            if (t->row(y)[x] != value) return false;
        return true;
    };
    write(0, kHeight, 1);
    copy();
    copyOn();
    write(4, 6, 2);
    copy();
    write(25, 26, 3);
    copy();
    Texture* last = platform::d3d::textureFrom(other.get());
    for (UINT y = 0; y < kHeight; ++y) std::memset(last->unrecordedRow(y), 9, kWidth * 4);
    copyOn();
    for (UINT y = 0; y < kHeight; ++y) {
        bool written = (y >= 4 && y < 6) || y == 25;
        EXPECT_EQ(otherRowIs(y, 9), !written) << "row " << y;
    }
    EXPECT_TRUE(otherRowIs(4, 2));
    EXPECT_TRUE(otherRowIs(25, 3));
}

TEST_F(TextureCopy, AMappingForReadingKeepsTheNextCopyPartialOneForWritingDoesNot) {
    // The readback path's staging texture is copied into and mapped for
    // reading once per picture.
    CP<ID3D11Texture2D> staging;
    staging.attach(make(true));
    Texture* t = platform::d3d::textureFrom(staging.get());
    struct Case {
        D3D11_MAP map;
        bool partial;
    };
    for (const Case c : {Case{D3D11_MAP_READ, true}, Case{D3D11_MAP_READ_WRITE, false}, Case{D3D11_MAP_WRITE, false}}) {
        SCOPED_TRACE(testing::Message() << "map type " << c.map);
        write(0, kHeight, 1);
        context->CopyResource(staging.get(), frame.get());
        D3D11_MAPPED_SUBRESOURCE mapped{};
        ASSERT_EQ(context->Map(staging.get(), 0, c.map, 0, &mapped), S_OK);
        context->Unmap(staging.get(), 0);
        // Marks behind the texture's back show which rows the copy moves.
        for (UINT y = 0; y < kHeight; ++y) std::memset(t->unrecordedRow(y), 9, kWidth * 4);
        write(3, 4, 2);
        context->CopyResource(staging.get(), frame.get());
        EXPECT_EQ(static_cast<const Texture*>(t)->row(0)[0], c.partial ? 9 : 1);
        EXPECT_EQ(static_cast<const Texture*>(t)->row(3)[0], 2);
    }
}

TEST_F(TextureCopy, WholeCopyWheneverThePartialOneCannotBeTrusted) {
    write(0, kHeight, 1);
    copy();

    // The destination was changed through its own accessor.
    target()->writableRow(3)[0] = 77;
    write(10, 11, 2);
    copy();
    EXPECT_TRUE(sameAsSource());

    // The destination took a copy of another texture in between.
    context->CopyResource(desktop.get(), other.get());
    write(12, 13, 3);
    copy();
    EXPECT_TRUE(sameAsSource());

    // The source was written through an accessor that records nothing.
    source()->writableRow(1)[0] = 55;
    copy();
    EXPECT_TRUE(sameAsSource());

    // More writes than the history keeps.
    for (UINT i = 0; i < 100; ++i) write(i % kHeight, i % kHeight + 1, static_cast<std::uint8_t>(i));
    copy();
    EXPECT_TRUE(sameAsSource());
}

TEST_F(TextureCopy, OnlyTheWrittenAreasMoveAndAnAreaDrawnIntoTheCopyGoesBack) {
    write(0, kHeight, 1);
    copy();
    auto pixelIs = [&](UINT x, UINT y, std::uint8_t value) {
        const std::uint8_t* p = static_cast<const Texture*>(target())->row(y) + x * 4;
        return p[0] == value && p[3] == value;
    };
    // A window of columns 10..19 in rows 5..7 of the frame changes.
    for (UINT y = 5; y < 8; ++y) std::memset(source()->unrecordedRow(y) + 10 * 4, 2, 10 * 4);
    source()->noteWritten(platform::d3d::Area{10, 5, 20, 8});
    scribble(9);
    copy();
    for (UINT y = 0; y < kHeight; ++y)
        for (UINT x = 0; x < kWidth; ++x) {
            const bool inside = y >= 5 && y < 8 && x >= 10 && x < 20;
            ASSERT_TRUE(pixelIs(x, y, inside ? 2 : 9)) << x << "," << y;
        }
    // The pointer drawn into the copy (recorded) is undone by the next
    // copy, in its own columns only.
    for (UINT y = 20; y < 24; ++y) std::memset(target()->unrecordedRow(y) + 30 * 4, 7, 4 * 4);
    target()->noteWritten(platform::d3d::Area{30, 20, 34, 24});
    copy();
    EXPECT_TRUE(pixelIs(31, 21, 1));
    EXPECT_TRUE(pixelIs(29, 21, 9));
    EXPECT_TRUE(pixelIs(34, 21, 9));
}

}  // namespace
