// One test object that answers to every interface the Sender holds, so a
// test can fill any member with it and see the order of the releases.
#pragma once

#include <string>
#include <vector>

#include "platform/d3d11.h"
#include "platform/mfobjects.h"

class ReleaseTracker final : public ID3D11Device,
                             public ID3D11DeviceContext,
                             public IDXGIOutputDuplication,
                             public IDXGIOutput1,
                             public ID3D11Texture2D,
                             public ID3D11VideoProcessorOutputView,
                             public ID3D11VideoProcessorInputView,
                             public IMFDXGIDeviceManager,
                             public ID3D11VideoDevice,
                             public ID3D11VideoContext,
                             public ID3D11VideoProcessorEnumerator,
                             public ID3D11VideoProcessor,
                             public IMFTransform,
                             public IMFMediaEventGenerator {
public:
    ReleaseTracker(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}

    HRESULT QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        log_.push_back(name_);
        return --refs_;
    }
    ULONG refs() const { return refs_; }

    template <typename T>
    T* as() {
        return static_cast<T*>(this);
    }

    // Everything else does nothing.
    HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC*, const D3D11_SUBRESOURCE_DATA*, ID3D11Texture2D**) override {
        return E_NOTIMPL;
    }
    void GetImmediateContext(ID3D11DeviceContext**) override {}
    D3D_FEATURE_LEVEL GetFeatureLevel() override { return D3D_FEATURE_LEVEL_11_0; }
    HRESULT GetDeviceRemovedReason() override { return S_OK; }
    void CopyResource(ID3D11Resource*, ID3D11Resource*) override {}
    HRESULT Map(ID3D11Resource*, UINT, D3D11_MAP, UINT, D3D11_MAPPED_SUBRESOURCE*) override { return E_NOTIMPL; }
    void Unmap(ID3D11Resource*, UINT) override {}
    void Flush() override {}
    void GetDesc(DXGI_OUTDUPL_DESC*) override {}
    HRESULT AcquireNextFrame(UINT, DXGI_OUTDUPL_FRAME_INFO*, IDXGIResource**) override { return E_NOTIMPL; }
    HRESULT ReleaseFrame() override { return E_NOTIMPL; }
    HRESULT GetDesc(DXGI_OUTPUT_DESC*) override { return E_NOTIMPL; }
    HRESULT DuplicateOutput(IUnknown*, IDXGIOutputDuplication**) override { return E_NOTIMPL; }
    void GetDesc(D3D11_TEXTURE2D_DESC*) override {}
    void GetResource(ID3D11Resource**) override {}
    void GetDesc(D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC*) override {}
    void GetDesc(D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC*) override {}
    HRESULT ResetDevice(IUnknown*, UINT) override { return E_NOTIMPL; }
    HRESULT OpenDeviceHandle(HANDLE*) override { return E_NOTIMPL; }
    HRESULT CloseDeviceHandle(HANDLE) override { return E_NOTIMPL; }
    HRESULT GetVideoService(HANDLE, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT LockDevice(HANDLE, REFIID, void**, BOOL) override { return E_NOTIMPL; }
    HRESULT UnlockDevice(HANDLE, BOOL) override { return E_NOTIMPL; }
    HRESULT TestDevice(HANDLE) override { return E_NOTIMPL; }
    HRESULT CreateVideoProcessorEnumerator(const D3D11_VIDEO_PROCESSOR_CONTENT_DESC*,
                                           ID3D11VideoProcessorEnumerator**) override {
        return E_NOTIMPL;
    }
    HRESULT CreateVideoProcessor(ID3D11VideoProcessorEnumerator*, UINT, ID3D11VideoProcessor**) override {
        return E_NOTIMPL;
    }
    HRESULT CreateVideoProcessorInputView(ID3D11Resource*, ID3D11VideoProcessorEnumerator*,
                                          const D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC*,
                                          ID3D11VideoProcessorInputView**) override {
        return E_NOTIMPL;
    }
    HRESULT CreateVideoProcessorOutputView(ID3D11Resource*, ID3D11VideoProcessorEnumerator*,
                                           const D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC*,
                                           ID3D11VideoProcessorOutputView**) override {
        return E_NOTIMPL;
    }
    void VideoProcessorSetStreamSourceRect(ID3D11VideoProcessor*, UINT, BOOL, const RECT*) override {}
    void VideoProcessorSetStreamDestRect(ID3D11VideoProcessor*, UINT, BOOL, const RECT*) override {}
    void VideoProcessorSetOutputTargetRect(ID3D11VideoProcessor*, BOOL, const RECT*) override {}
    void VideoProcessorSetOutputBackgroundColor(ID3D11VideoProcessor*, BOOL, const D3D11_VIDEO_COLOR*) override {}
    void VideoProcessorSetStreamAutoProcessingMode(ID3D11VideoProcessor*, UINT, BOOL) override {}
    void VideoProcessorSetStreamRotation(ID3D11VideoProcessor*, UINT, BOOL, D3D11_VIDEO_PROCESSOR_ROTATION) override {}
    HRESULT VideoProcessorBlt(ID3D11VideoProcessor*, ID3D11VideoProcessorOutputView*, UINT, UINT,
                              const D3D11_VIDEO_PROCESSOR_STREAM*) override {
        return E_NOTIMPL;
    }
    HRESULT GetVideoProcessorContentDesc(D3D11_VIDEO_PROCESSOR_CONTENT_DESC*) override { return E_NOTIMPL; }
    HRESULT GetVideoProcessorCaps(D3D11_VIDEO_PROCESSOR_CAPS*) override { return E_NOTIMPL; }
    HRESULT GetAttributes(IMFAttributes**) override { return E_NOTIMPL; }
    HRESULT GetInputStreamInfo(DWORD, MFT_INPUT_STREAM_INFO*) override { return E_NOTIMPL; }
    HRESULT GetOutputStreamInfo(DWORD, MFT_OUTPUT_STREAM_INFO*) override { return E_NOTIMPL; }
    HRESULT SetInputType(DWORD, IMFMediaType*, DWORD) override { return E_NOTIMPL; }
    HRESULT SetOutputType(DWORD, IMFMediaType*, DWORD) override { return E_NOTIMPL; }
    HRESULT GetInputCurrentType(DWORD, IMFMediaType**) override { return E_NOTIMPL; }
    HRESULT GetOutputCurrentType(DWORD, IMFMediaType**) override { return E_NOTIMPL; }
    HRESULT ProcessMessage(MFT_MESSAGE_TYPE, ULONG_PTR) override { return E_NOTIMPL; }
    HRESULT ProcessInput(DWORD, IMFSample*, DWORD) override { return E_NOTIMPL; }
    HRESULT ProcessOutput(DWORD, DWORD, MFT_OUTPUT_DATA_BUFFER*, DWORD*) override { return E_NOTIMPL; }
    HRESULT GetEvent(DWORD, IMFMediaEvent**) override { return E_NOTIMPL; }
    HRESULT BeginGetEvent(IMFAsyncCallback*, IUnknown*) override { return E_NOTIMPL; }
    HRESULT EndGetEvent(IMFAsyncResult*, IMFMediaEvent**) override { return E_NOTIMPL; }
    HRESULT QueueEvent(MediaEventType, REFGUID, HRESULT, const PROPVARIANT*) override { return E_NOTIMPL; }

private:
    std::string name_;
    std::vector<std::string>& log_;
    ULONG refs_ = 1;
};
