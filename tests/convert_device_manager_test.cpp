// The DXGI device manager: the token guards ResetDevice, handles go stale
// on a reset, and one handle at a time holds the device lock, across
// threads as an encoder uses it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/com_ptr.h"
#include "platform/d3d11.h"
#include "platform/faults.h"
#include "platform/mfobjects.h"

namespace {

class DeviceManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::faults::clear();
        for (auto* d : {&device, &other})
            ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                        d->put(), nullptr, nullptr),
                      S_OK);
        ASSERT_EQ(MFCreateDXGIDeviceManager(&token, manager.put()), S_OK);
    }
    void TearDown() override { platform::faults::clear(); }
    CP<ID3D11Device> device, other;
    CP<IMFDXGIDeviceManager> manager;
    UINT token = 0;
};

TEST_F(DeviceManagerTest, ResetDeviceChecksTheToken) {
    HANDLE h = nullptr;
    EXPECT_EQ(manager->OpenDeviceHandle(&h), MF_E_DXGI_DEVICE_NOT_INITIALIZED);
    EXPECT_EQ(manager->ResetDevice(device.get(), token + 1), E_INVALIDARG);
    EXPECT_EQ(manager->ResetDevice(nullptr, token), E_POINTER);
    EXPECT_EQ(manager->ResetDevice(device.get(), token), S_OK);
    ASSERT_EQ(manager->OpenDeviceHandle(&h), S_OK);
    EXPECT_NE(h, nullptr);
    CP<ID3D11Device> got;
    EXPECT_EQ(manager->GetVideoService(h, iidOf<ID3D11Device>(), got.putVoid()), S_OK);
    EXPECT_EQ(got.get(), device.get());
    CP<ID3D11VideoDevice> videoDevice;
    EXPECT_EQ(manager->GetVideoService(h, iidOf<ID3D11VideoDevice>(), videoDevice.putVoid()), S_OK);
    EXPECT_EQ(manager->CloseDeviceHandle(h), S_OK);
    EXPECT_EQ(manager->CloseDeviceHandle(h), E_HANDLE);

    // Another manager's token is no use here.
    CP<IMFDXGIDeviceManager> second;
    UINT secondToken = 0;
    ASSERT_EQ(MFCreateDXGIDeviceManager(&secondToken, second.put()), S_OK);
    EXPECT_NE(secondToken, token);
    EXPECT_EQ(manager->ResetDevice(device.get(), secondToken), E_INVALIDARG);
}

TEST_F(DeviceManagerTest, HandlesGoStaleWhenTheDeviceIsReplaced) {
    ASSERT_EQ(manager->ResetDevice(device.get(), token), S_OK);
    HANDLE h = nullptr;
    ASSERT_EQ(manager->OpenDeviceHandle(&h), S_OK);
    EXPECT_EQ(manager->TestDevice(h), S_OK);
    ASSERT_EQ(manager->ResetDevice(other.get(), token), S_OK);
    EXPECT_EQ(manager->TestDevice(h), MF_E_DXGI_NEW_VIDEO_DEVICE);
    CP<ID3D11Device> got;
    EXPECT_EQ(manager->LockDevice(h, iidOf<ID3D11Device>(), got.putVoid(), FALSE), MF_E_DXGI_NEW_VIDEO_DEVICE);
    EXPECT_EQ(manager->CloseDeviceHandle(h), S_OK);
    ASSERT_EQ(manager->OpenDeviceHandle(&h), S_OK);
    EXPECT_EQ(manager->GetVideoService(h, iidOf<ID3D11Device>(), got.putVoid()), S_OK);
    EXPECT_EQ(got.get(), other.get());
    EXPECT_EQ(manager->TestDevice(reinterpret_cast<HANDLE>(0x5555)), E_HANDLE);
}

TEST_F(DeviceManagerTest, OneHandleHoldsTheLockAtATime) {
    ASSERT_EQ(manager->ResetDevice(device.get(), token), S_OK);
    HANDLE a = nullptr, b = nullptr;
    ASSERT_EQ(manager->OpenDeviceHandle(&a), S_OK);
    ASSERT_EQ(manager->OpenDeviceHandle(&b), S_OK);
    CP<ID3D11Device> locked, second;
    ASSERT_EQ(manager->LockDevice(a, iidOf<ID3D11Device>(), locked.putVoid(), TRUE), S_OK);
    EXPECT_EQ(manager->LockDevice(b, iidOf<ID3D11Device>(), second.putVoid(), FALSE), MF_E_DXGI_VIDEO_DEVICE_LOCKED);
    EXPECT_EQ(manager->LockDevice(a, iidOf<ID3D11Device>(), second.putVoid(), TRUE), MF_E_DXGI_VIDEO_DEVICE_LOCKED);
    EXPECT_EQ(manager->UnlockDevice(b, FALSE), E_INVALIDARG);

    // A blocking lock from another thread waits for the unlock.
    std::atomic<bool> got{false};
    std::thread encoder([&] {
        CP<ID3D11Device> d;
        if (manager->LockDevice(b, iidOf<ID3D11Device>(), d.putVoid(), TRUE) == S_OK) got = true;
        manager->UnlockDevice(b, FALSE);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(got.load());
    EXPECT_EQ(manager->UnlockDevice(a, FALSE), S_OK);
    encoder.join();
    EXPECT_TRUE(got.load());
    EXPECT_EQ(manager->CloseDeviceHandle(a), S_OK);
    EXPECT_EQ(manager->CloseDeviceHandle(b), S_OK);
}

TEST_F(DeviceManagerTest, FaultsReachBothCalls) {
    const HRESULT refused = hresultOf(0x80004005u);
    platform::faults::failOn("IMFDXGIDeviceManager::ResetDevice", 1, refused);
    EXPECT_EQ(manager->ResetDevice(device.get(), token), refused);
    platform::faults::failOn("MFCreateDXGIDeviceManager", 1, refused);
    CP<IMFDXGIDeviceManager> second;
    UINT t = 0;
    EXPECT_EQ(MFCreateDXGIDeviceManager(&t, second.put()), refused);
    EXPECT_FALSE(second);
}

}  // namespace
