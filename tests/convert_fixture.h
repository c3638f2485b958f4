// A real (system-memory) device with the software video processor, set up
// the way the sender sets it up: BT.709 studio range out of full-range RGB.
#pragma once

#include <gtest/gtest.h>

#include "app/com_ptr.h"
#include "convert_reference.h"
#include "platform/d3d11.h"
#include "platform/faults.h"
#include "platform/linux/d3d/texture.h"

namespace convert_test {

class ProcessorTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::faults::clear();
        ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT,
                                    nullptr, 0, D3D11_SDK_VERSION, device.put(), nullptr, context.put()),
                  S_OK);
        ASSERT_EQ(device->QueryInterface(iidOf<ID3D11VideoDevice>(), video.putVoid()), S_OK);
        ASSERT_EQ(context->QueryInterface(iidOf<ID3D11VideoContext1>(), videoContext.putVoid()), S_OK);
        D3D11_VIDEO_PROCESSOR_CONTENT_DESC content{};
        content.InputFrameRate = content.OutputFrameRate = DXGI_RATIONAL{60, 1};
        content.InputWidth = content.OutputWidth = 1920;
        content.InputHeight = content.OutputHeight = 1080;
        ASSERT_EQ(video->CreateVideoProcessorEnumerator(&content, enumerator.put()), S_OK);
        ASSERT_EQ(video->CreateVideoProcessor(enumerator.get(), 0, processor.put()), S_OK);
        videoContext->VideoProcessorSetStreamColorSpace1(processor.get(), 0, DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709);
        videoContext->VideoProcessorSetOutputColorSpace1(processor.get(), DXGI_COLOR_SPACE_YCBCR_STUDIO_G22_LEFT_P709);
    }
    void TearDown() override { platform::faults::clear(); }

    CP<ID3D11Texture2D> bgraTexture(const Image& img) {
        D3D11_TEXTURE2D_DESC desc{};
        desc.Width = static_cast<UINT>(img.width);
        desc.Height = static_cast<UINT>(img.height);
        desc.MipLevels = desc.ArraySize = 1;
        desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
        desc.SampleDesc.Count = 1;
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
        desc.MiscFlags = D3D11_RESOURCE_MISC_GDI_COMPATIBLE;
        D3D11_SUBRESOURCE_DATA data{img.bgra.data(), static_cast<UINT>(img.width * 4), 0};
        CP<ID3D11Texture2D> texture;
        EXPECT_EQ(device->CreateTexture2D(&desc, &data, texture.put()), S_OK);
        return texture;
    }
    CP<ID3D11Texture2D> nv12Texture(int width, int height, UINT bind = D3D11_BIND_RENDER_TARGET) {
        D3D11_TEXTURE2D_DESC desc{};
        desc.Width = static_cast<UINT>(width);
        desc.Height = static_cast<UINT>(height);
        desc.MipLevels = desc.ArraySize = 1;
        desc.Format = DXGI_FORMAT_NV12;
        desc.SampleDesc.Count = 1;
        desc.BindFlags = bind;
        CP<ID3D11Texture2D> texture;
        EXPECT_EQ(device->CreateTexture2D(&desc, nullptr, texture.put()), S_OK);
        return texture;
    }
    CP<ID3D11VideoProcessorInputView> inputView(ID3D11Texture2D* texture) {
        D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC desc{};
        desc.ViewDimension = D3D11_VPIV_DIMENSION_TEXTURE2D;
        CP<ID3D11VideoProcessorInputView> view;
        EXPECT_EQ(video->CreateVideoProcessorInputView(texture, enumerator.get(), &desc, view.put()), S_OK);
        return view;
    }
    CP<ID3D11VideoProcessorOutputView> outputView(ID3D11Texture2D* texture) {
        D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC desc{};
        desc.ViewDimension = D3D11_VPOV_DIMENSION_TEXTURE2D;
        CP<ID3D11VideoProcessorOutputView> view;
        EXPECT_EQ(video->CreateVideoProcessorOutputView(texture, enumerator.get(), &desc, view.put()), S_OK);
        return view;
    }
    HRESULT blit(ID3D11VideoProcessorInputView* in, ID3D11VideoProcessorOutputView* out) {
        D3D11_VIDEO_PROCESSOR_STREAM stream{};
        stream.Enable = TRUE;
        stream.pInputSurface = in;
        return videoContext->VideoProcessorBlt(processor.get(), out, 0, 1, &stream);
    }
    // Converts `img` into a new NV12 picture of the given size.
    CP<ID3D11Texture2D> convert(const Image& img, int width, int height) {
        CP<ID3D11Texture2D> in = bgraTexture(img);
        CP<ID3D11Texture2D> out = nv12Texture(width, height);
        CP<ID3D11VideoProcessorInputView> inView = inputView(in.get());
        CP<ID3D11VideoProcessorOutputView> outView = outputView(out.get());
        EXPECT_EQ(blit(inView.get(), outView.get()), S_OK);
        return out;
    }
    void setRects(RECT source, RECT dest, RECT target) {
        videoContext->VideoProcessorSetStreamSourceRect(processor.get(), 0, TRUE, &source);
        videoContext->VideoProcessorSetStreamDestRect(processor.get(), 0, TRUE, &dest);
        videoContext->VideoProcessorSetOutputTargetRect(processor.get(), TRUE, &target);
        D3D11_VIDEO_COLOR black{};
        black.RGBA = D3D11_VIDEO_COLOR_RGBA{0, 0, 0, 1};
        videoContext->VideoProcessorSetOutputBackgroundColor(processor.get(), FALSE, &black);
    }

    static platform::d3d::Texture* pixels(ID3D11Texture2D* texture) { return platform::d3d::textureFrom(texture); }
    static double error(const Planes& ref, ID3D11Texture2D* texture) {
        platform::d3d::Texture* t = pixels(texture);
        return maxError(ref, t->row(0), t->chromaRow(0), t->rowPitch());
    }

    CP<ID3D11Device> device;
    CP<ID3D11DeviceContext> context;
    CP<ID3D11VideoDevice> video;
    CP<ID3D11VideoContext1> videoContext;
    CP<ID3D11VideoProcessorEnumerator> enumerator;
    CP<ID3D11VideoProcessor> processor;
};

}  // namespace convert_test
