// A Sender with what capture leaves for the conversion set-up: the device,
// its context, the compose texture of the desktop size and the picture size.
#pragma once

#include <gtest/gtest.h>

#include "app/sender.h"
#include "platform/faults.h"
#include "test_support.h"

namespace convert_test {

class SenderConvertTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::faults::clear();
        sender = std::make_unique<Sender>();
        ASSERT_EQ(
            D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, nullptr, 0,
                              D3D11_SDK_VERSION, sender->d3dDevice.put(), nullptr, sender->d3dContext.put()),
            S_OK);
        setDesktop(1920, 1080);
        sender->pictureWidth = 1920;
        sender->pictureHeight = 1080;
    }
    void TearDown() override { platform::faults::clear(); }

    void setDesktop(int width, int height) {
        D3D11_TEXTURE2D_DESC desc{};
        desc.Width = static_cast<UINT>(width);
        desc.Height = static_cast<UINT>(height);
        desc.MipLevels = desc.ArraySize = 1;
        desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
        desc.SampleDesc.Count = 1;
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
        ASSERT_EQ(sender->d3dDevice->CreateTexture2D(&desc, nullptr, sender->desktopTexture.put()), S_OK);
        desc.MiscFlags = D3D11_RESOURCE_MISC_GDI_COMPATIBLE;
        ASSERT_EQ(sender->d3dDevice->CreateTexture2D(&desc, nullptr, sender->composeTexture.put()), S_OK);
        sender->desktopWidth = width;
        sender->desktopHeight = height;
    }

    // Runs initConvert and returns its result and log lines.
    bool initConvert(std::vector<std::string>* lines) {
        StderrCapture capture;
        bool ok = sender->initConvert();
        *lines = capture.lines();
        return ok;
    }

    // One blit as each picture makes it.
    HRESULT blit(ID3D11VideoProcessorOutputView* view) {
        D3D11_VIDEO_PROCESSOR_STREAM stream{};
        stream.Enable = TRUE;
        stream.pInputSurface = sender->vpInputView.get();
        return sender->videoContext->VideoProcessorBlt(sender->videoProcessor.get(), view, 0, 1, &stream);
    }

    std::unique_ptr<Sender> sender;
};

}  // namespace convert_test
