// A Direct3D device with NV12 picture textures and the simulated NVIDIA
// driver, for the direct-encoder tests.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "app/com_ptr.h"
#include "encode/nvenc.h"
#include "platform/d3d11.h"
#include "platform/faults.h"
#include "platform/linux/d3d/texture.h"
#include "platform/modules.h"
#include "platform/sim/nvenc/nvenc_sim.h"

class NvencTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;
    static constexpr int kTextures = 6;

    void SetUp() override {
        platform::faults::clear();
        sim::nvenc::install();
        ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                    device.put(), nullptr, nullptr),
                  S_OK);
        for (int i = 0; i < kTextures; ++i) {
            D3D11_TEXTURE2D_DESC desc{};
            desc.Width = kWidth;
            desc.Height = kHeight;
            desc.MipLevels = 1;
            desc.ArraySize = 1;
            desc.Format = DXGI_FORMAT_NV12;
            desc.SampleDesc.Count = 1;
            desc.Usage = D3D11_USAGE_DEFAULT;
            desc.BindFlags = D3D11_BIND_RENDER_TARGET;
            ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, owned[i].put()), S_OK);
            // Each texture's first luma byte names it in the simulated output.
            platform::d3d::textureFrom(owned[i].get())->writableRow(0)[0] = static_cast<std::uint8_t>(100 + i);
            textures[i] = owned[i].get();
        }
    }
    void TearDown() override {
        nvenc.close();
        platform::faults::clear();
        sim::nvenc::uninstall();
    }

    // Opens with the program's defaults: 60 pictures/s, GOP 240, quality 22,
    // 40000 kbit/s cap, the first four textures.
    bool openDefault(int count = 4, int gop = 240) {
        return nvenc.open(device.get(), textures, count, kWidth, kHeight, 60, gop, 22, 40000);
    }
    // Whether the driver holds nothing of ours any more.
    static void expectDriverEmpty() {
        const sim::nvenc::DriverRecord& r = sim::nvenc::record();
        EXPECT_EQ(r.liveSessions, 0);
        EXPECT_EQ(r.liveRegistrations, 0);
        EXPECT_EQ(r.liveBitstreams, 0);
        EXPECT_EQ(r.liveMappings, 0);
        EXPECT_EQ(r.leftAtDestroy, 0);
        EXPECT_EQ(platform::modules::loadedCount(), 0);
    }

    CP<ID3D11Device> device;
    CP<ID3D11Texture2D> owned[kTextures];
    ID3D11Texture2D* textures[kTextures] = {};
    NvEnc nvenc;
};
