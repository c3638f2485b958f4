// The pointer on a rotated monitor whose frames the video processor turns:
// drawn into the frame's orientation, it must come out of the turned
// conversion upright at its place. For each turn, an L-shaped pointer with
// half-transparent pixels, at the middle and clipped at the corners, gives
// byte for byte the picture that an upright desktop with the pointer drawn
// upright gives through an unturned conversion. The turn of the shape
// itself, for the kinds of cursor a Windows desktop has besides alpha ones
// (a monochrome cursor that inverts, a colour cursor with a mask), is shown
// on the layer's GDI calls.
#include <cstring>

#include "capture/rotation.h"
#include "capture/turned_pointer.h"
#include "platform/interface_id.h"
#include "platform/linux/d3d/gdi_objects.h"
#include "platform/sim/capture/cursor_sim.h"
#include "sender_sim_fixture.h"

namespace {

constexpr int kShapeWidth = 7, kShapeHeight = 9, kHotX = 1, kHotY = 2;

// An L: a bar two pixels wide down the left, a foot along the bottom, a
// half-transparent edge right of the bar; every opaque pixel a colour of
// its own, so that a mirrored shape differs from a turned one.
std::vector<std::uint32_t> lShape() {
    std::vector<std::uint32_t> argb(kShapeWidth * kShapeHeight, 0);
    for (int y = 0; y < kShapeHeight; ++y)
        for (int x = 0; x < kShapeWidth; ++x) {
            const bool solid = x < 2 || y >= kShapeHeight - 2;
            const std::uint32_t own =
                0xFF000000u | static_cast<std::uint32_t>(x * 30) << 16 | static_cast<std::uint32_t>(y * 25) << 8 | 0x10;
            if (solid)
                argb[static_cast<std::size_t>(y) * kShapeWidth + x] = own;
            else if (x == 2)
                argb[static_cast<std::size_t>(y) * kShapeWidth + x] = 0x80400000u;  // premultiplied
        }
    return argb;
}

struct Plane {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// A frame-oriented plane turned upright, as the processor shows it.
Plane upright(const Plane& frame, DXGI_MODE_ROTATION rotation) {
    Plane out;
    uprightSize(rotation, frame.width, frame.height, out.width, out.height);
    out.pixels.resize(frame.pixels.size());
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            const POINT from = framePoint(rotation, frame.width, frame.height, x, y);
            out.pixels[static_cast<std::size_t>(y) * out.width + x] = frame.at(from.x, from.y);
        }
    return out;
}

Plane read(ID3D11Texture2D* texture) {
    const platform::d3d::Texture* t = platform::d3d::textureFrom(texture);
    Plane p{static_cast<int>(t->width()), static_cast<int>(t->height()), {}};
    p.pixels.resize(static_cast<std::size_t>(p.width) * p.height);
    for (int y = 0; y < p.height; ++y)
        std::memcpy(&p.pixels[static_cast<std::size_t>(y) * p.width], t->row(static_cast<UINT>(y)),
                    static_cast<std::size_t>(p.width) * 4);
    return p;
}

void write(ID3D11Texture2D* texture, const Plane& p) {
    platform::d3d::Texture* t = platform::d3d::textureFrom(texture);
    for (int y = 0; y < p.height; ++y)
        std::memcpy(t->writableRow(static_cast<UINT>(y)), &p.pixels[static_cast<std::size_t>(y) * p.width],
                    static_cast<std::size_t>(p.width) * 4);
}

// A gradient, different in every pixel near the pointer.
Plane gradient(int width, int height) {
    Plane p{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.pixels[static_cast<std::size_t>(y) * width + x] =
                0xFF000000u | static_cast<std::uint32_t>(x * 4) << 16 | static_cast<std::uint32_t>(y * 3) << 8 | 0x80;
    return p;
}

class TurnedPointerDrawing : public sendertest::SimSender, public ::testing::WithParamInterface<DXGI_MODE_ROTATION> {
protected:
    // A monitor 48 x 64 as the user sees it (64 x 48 upside down).
    void setUp(DXGI_MODE_ROTATION rotation) {
        const bool portrait = sideways(rotation);
        uprightWidth = portrait ? 48 : 64;
        uprightHeight = portrait ? 64 : 48;
        display.adapter(L"Simulated GPU", 0x8086)
            .output(L"DISPLAY1", {0, 0, uprightWidth, uprightHeight})
            .rotation(rotation);
        s.options.device = L"DISPLAY1";
        s.options.copy = true;
        StderrCapture quiet;
        ASSERT_TRUE(s.initCapture());
        ASSERT_TRUE(s.initConvert());
        ASSERT_TRUE(s.processorTurns);
    }

    // A texture like the compose texture (GDI compatible), of this size.
    CP<ID3D11Texture2D> bgraTexture(int width, int height) {
        D3D11_TEXTURE2D_DESC desc{};
        s.composeTexture->GetDesc(&desc);
        desc.Width = static_cast<UINT>(width);
        desc.Height = static_cast<UINT>(height);
        CP<ID3D11Texture2D> t;
        EXPECT_EQ(s.d3dDevice->CreateTexture2D(&desc, nullptr, t.put()), S_OK);
        return t;
    }

    void drawIcon(ID3D11Texture2D* texture, int x, int y, HICON icon) {
        CP<IDXGISurface1> surface;
        ASSERT_EQ(texture->QueryInterface(IID_IDXGISurface1, surface.putVoid()), S_OK);
        HDC dc = nullptr;
        ASSERT_EQ(surface->GetDC(FALSE, &dc), S_OK);
        EXPECT_TRUE(DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL));
        surface->ReleaseDC(nullptr);
    }

    // The NV12 picture of `input` through a processor of its own, which
    // does not turn and converts as the sender's does.
    CP<ID3D11Texture2D> convertUnturned(ID3D11Texture2D* input) {
        CP<ID3D11VideoProcessor> processor;
        EXPECT_EQ(s.videoDevice->CreateVideoProcessor(s.vpEnumerator.get(), 0, processor.put()), S_OK);
        s.videoContext->VideoProcessorSetStreamAutoProcessingMode(processor.get(), 0, FALSE);
        CP<ID3D11VideoContext1> context1;
        EXPECT_EQ(s.videoContext->QueryInterface(iidOf<ID3D11VideoContext1>(), context1.putVoid()), S_OK);
        context1->VideoProcessorSetStreamColorSpace1(processor.get(), 0, DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709);
        context1->VideoProcessorSetOutputColorSpace1(processor.get(), DXGI_COLOR_SPACE_YCBCR_STUDIO_G22_LEFT_P709);
        D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC inDesc{};
        inDesc.ViewDimension = D3D11_VPIV_DIMENSION_TEXTURE2D;
        CP<ID3D11VideoProcessorInputView> in;
        EXPECT_EQ(s.videoDevice->CreateVideoProcessorInputView(input, s.vpEnumerator.get(), &inDesc, in.put()), S_OK);
        return blit(processor.get(), in.get());
    }

    CP<ID3D11Texture2D> blit(ID3D11VideoProcessor* processor, ID3D11VideoProcessorInputView* input) {
        D3D11_TEXTURE2D_DESC desc{};
        s.nv12Texture->GetDesc(&desc);
        CP<ID3D11Texture2D> out;
        EXPECT_EQ(s.d3dDevice->CreateTexture2D(&desc, nullptr, out.put()), S_OK);
        D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC viewDesc{};
        viewDesc.ViewDimension = D3D11_VPOV_DIMENSION_TEXTURE2D;
        CP<ID3D11VideoProcessorOutputView> view;
        EXPECT_EQ(s.videoDevice->CreateVideoProcessorOutputView(out.get(), s.vpEnumerator.get(), &viewDesc, view.put()),
                  S_OK);
        D3D11_VIDEO_PROCESSOR_STREAM stream{};
        stream.Enable = TRUE;
        stream.pInputSurface = input;
        EXPECT_EQ(s.videoContext->VideoProcessorBlt(processor, view.get(), 0, 1, &stream), S_OK);
        return out;
    }

    int uprightWidth = 0, uprightHeight = 0;
};

INSTANTIATE_TEST_SUITE_P(Turns, TurnedPointerDrawing,
                         ::testing::Values(DXGI_MODE_ROTATION_ROTATE90, DXGI_MODE_ROTATION_ROTATE180,
                                           DXGI_MODE_ROTATION_ROTATE270));

bool samePictures(ID3D11Texture2D* a, ID3D11Texture2D* b) {
    const platform::d3d::Texture* x = platform::d3d::textureFrom(a);
    const platform::d3d::Texture* y = platform::d3d::textureFrom(b);
    for (UINT r = 0; r < x->storageRows(); ++r)
        if (std::memcmp(x->row(r), y->row(r), x->width()) != 0) {
            ADD_FAILURE() << "storage row " << r << " differs";
            return false;
        }
    return true;
}

TEST_P(TurnedPointerDrawing, ThePointerComesOutOfTheTurnUprightByteForByte) {
    const DXGI_MODE_ROTATION rotation = GetParam();
    setUp(rotation);
    if (HasFatalFailure()) return;
    const int liveBefore = platform::cursor::liveBitmaps();
    sim::Pointer pointer;
    pointer.shape(kShapeWidth, kShapeHeight, lShape(), kHotX, kHotY);
    const Plane frame = gradient(s.desktopWidth, s.desktopHeight);
    struct Case {
        const char* what;
        int x, y;  // on the desktop as the user sees it
    };
    const Case cases[] = {
        {"in the middle", 20, 30},
        {"clipped at the top-left corner", 0, 0},
        {"clipped at the bottom-right corner", uprightWidth - 3, uprightHeight - 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pointer.at(c.x, c.y);
        write(s.desktopTexture.get(), frame);
        s.d3dContext->CopyResource(s.composeTexture.get(), s.desktopTexture.get());
        s.drawCursor();
        CP<ID3D11Texture2D> got = blit(s.videoProcessor.get(), s.vpInputView.get());

        // The reference: the desktop upright, the pointer drawn upright on
        // it at its hot spot, converted without a turn.
        CP<ID3D11Texture2D> uprightDesktop = bgraTexture(uprightWidth, uprightHeight);
        write(uprightDesktop.get(), upright(frame, rotation));
        drawIcon(uprightDesktop.get(), c.x - kHotX, c.y - kHotY, pointer.handle());
        CP<ID3D11Texture2D> want = convertUnturned(uprightDesktop.get());
        EXPECT_TRUE(samePictures(got.get(), want.get()));
    }
    // The shape was turned once, and nothing of it is left behind but the
    // turned icon the sender keeps.
    EXPECT_EQ(platform::cursor::liveBitmaps(), liveBefore);
    EXPECT_EQ(platform::gdi::liveIcons(), 1);
    s.pointerShape.turned.clear();
    EXPECT_EQ(platform::gdi::liveIcons(), 0);
}

// One byte a pixel into CreateBitmap's WORD-aligned monochrome rows.
HBITMAP monochrome(const std::vector<int>& bits, int width, int height) {
    const int stride = (width + 15) / 16 * 2;
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(stride) * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (bits[static_cast<std::size_t>(y) * width + x] != 0)
                rows[static_cast<std::size_t>(y) * stride + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    return CreateBitmap(width, height, 1, 1, rows.data());
}

TEST_P(TurnedPointerDrawing, CursorsWithAMaskTurnAsTheyAreDrawn) {
    const DXGI_MODE_ROTATION rotation = GetParam();
    setUp(rotation);
    if (HasFatalFailure()) return;
    // An L of 5 x 7 pixels: AND 0 and XOR 1 (white), AND 1 and XOR 1
    // (inverted) along the foot's end, the rest AND 1, XOR 0 (clear).
    constexpr int w = 5, h = 7;
    std::vector<int> andBits(w * h, 1), xorBits(w * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            if (x < 2 || y >= h - 2) {
                andBits[i] = x >= 3 ? 1 : 0;
                xorBits[i] = 1;
            }
        }
    std::vector<int> both = andBits;
    both.insert(both.end(), xorBits.begin(), xorBits.end());
    struct Kind {
        const char* what;
        bool colour;
    };
    for (const Kind kind : {Kind{"monochrome", false}, Kind{"colour without alpha", true}}) {
        SCOPED_TRACE(kind.what);
        const int liveBefore = platform::cursor::liveBitmaps();
        ICONINFO info{};
        info.fIcon = FALSE;
        info.xHotspot = 1;
        info.yHotspot = 2;
        info.hbmMask = kind.colour ? monochrome(andBits, w, h) : monochrome(both, w, h * 2);
        if (kind.colour) {
            std::vector<std::uint32_t> pixels(w * h);
            for (std::size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = xorBits[i] != 0 ? 0x00102030u * static_cast<std::uint32_t>(1 + i % 5) : 0u;
            info.hbmColor = CreateBitmap(w, h, 1, 32, pixels.data());
        }
        HICON icon = CreateIconIndirect(&info);
        ASSERT_NE(icon, nullptr);

        TurnedPointer turned;
        ASSERT_TRUE(turned.make(info, rotation));
        // Drawn into a frame-oriented texture at the frame's place of
        // desktop point (20, 30) and turned upright, the shape is the one
        // drawn upright at (20, 30).
        const Plane frame = gradient(s.desktopWidth, s.desktopHeight);
        CP<ID3D11Texture2D> inFrame = bgraTexture(frame.width, frame.height);
        write(inFrame.get(), frame);
        const POINT at = framePoint(rotation, frame.width, frame.height, 20, 30);
        drawIcon(inFrame.get(), at.x - turned.hotX(), at.y - turned.hotY(), turned.icon());
        CP<ID3D11Texture2D> uprightDesktop = bgraTexture(uprightWidth, uprightHeight);
        write(uprightDesktop.get(), upright(frame, rotation));
        drawIcon(uprightDesktop.get(), 20 - 1, 30 - 2, icon);
        const Plane want = read(uprightDesktop.get());
        EXPECT_EQ(upright(read(inFrame.get()), rotation).pixels, want.pixels);
        EXPECT_NE(want.pixels, upright(frame, rotation).pixels) << "the cursor drew something";

        turned.clear();
        EXPECT_TRUE(DestroyIcon(icon));
        if (info.hbmColor != nullptr) {
            EXPECT_TRUE(DeleteObject(info.hbmColor));
        }
        EXPECT_TRUE(DeleteObject(info.hbmMask));
        EXPECT_EQ(platform::cursor::liveBitmaps(), liveBefore);
        EXPECT_EQ(platform::gdi::liveIcons(), 0);
    }
}

}  // namespace
