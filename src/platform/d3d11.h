// Direct3D 11: device, immediate context, textures, multithread protection
// and the video processor, as far as the program calls them. On Linux the
// "GPU" is system memory: textures are BGRA or NV12 buffers with a row
// pitch, copies are copies, and the video processor is our own converter.
//
// On Windows the header includes the system's own declarations instead.
#pragma once

#ifdef _WIN32
#include "platform/dxgi.h"

#include <d3d11_4.h>
#else

#include "platform/dxgi.h"

enum D3D_DRIVER_TYPE : UINT {
    D3D_DRIVER_TYPE_UNKNOWN = 0,
    D3D_DRIVER_TYPE_HARDWARE = 1,
    D3D_DRIVER_TYPE_REFERENCE = 2,
    D3D_DRIVER_TYPE_NULL = 3,
    D3D_DRIVER_TYPE_SOFTWARE = 4,
    D3D_DRIVER_TYPE_WARP = 5,
};

enum D3D_FEATURE_LEVEL : UINT {
    D3D_FEATURE_LEVEL_10_0 = 0xa000,
    D3D_FEATURE_LEVEL_10_1 = 0xa100,
    D3D_FEATURE_LEVEL_11_0 = 0xb000,
    D3D_FEATURE_LEVEL_11_1 = 0xb100,
};

constexpr UINT D3D11_SDK_VERSION = 7;
constexpr UINT D3D11_CREATE_DEVICE_SINGLETHREADED = 0x1;
constexpr UINT D3D11_CREATE_DEVICE_DEBUG = 0x2;
constexpr UINT D3D11_CREATE_DEVICE_BGRA_SUPPORT = 0x20;
constexpr UINT D3D11_CREATE_DEVICE_VIDEO_SUPPORT = 0x800;

enum D3D11_USAGE : UINT {
    D3D11_USAGE_DEFAULT = 0,
    D3D11_USAGE_IMMUTABLE = 1,
    D3D11_USAGE_DYNAMIC = 2,
    D3D11_USAGE_STAGING = 3,
};

constexpr UINT D3D11_BIND_SHADER_RESOURCE = 0x8;
constexpr UINT D3D11_BIND_RENDER_TARGET = 0x20;
constexpr UINT D3D11_CPU_ACCESS_WRITE = 0x10000;
constexpr UINT D3D11_CPU_ACCESS_READ = 0x20000;
constexpr UINT D3D11_RESOURCE_MISC_SHARED = 0x2;
constexpr UINT D3D11_RESOURCE_MISC_GDI_COMPATIBLE = 0x200;

enum D3D11_MAP : UINT {
    D3D11_MAP_READ = 1,
    D3D11_MAP_WRITE = 2,
    D3D11_MAP_READ_WRITE = 3,
    D3D11_MAP_WRITE_DISCARD = 4,
    D3D11_MAP_WRITE_NO_OVERWRITE = 5,
};

struct D3D11_TEXTURE2D_DESC {
    UINT Width;
    UINT Height;
    UINT MipLevels;
    UINT ArraySize;
    DXGI_FORMAT Format;
    DXGI_SAMPLE_DESC SampleDesc;
    D3D11_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
};

struct D3D11_SUBRESOURCE_DATA {
    const void* pSysMem;
    UINT SysMemPitch;
    UINT SysMemSlicePitch;
};

struct D3D11_MAPPED_SUBRESOURCE {
    void* pData;
    UINT RowPitch;
    UINT DepthPitch;
};

struct ID3D11DeviceChild : IUnknown {};
struct ID3D11Resource : ID3D11DeviceChild {};
struct ID3D11Texture2D : ID3D11Resource {
    virtual void GetDesc(D3D11_TEXTURE2D_DESC* desc) = 0;
};
struct ID3D11View : ID3D11DeviceChild {
    virtual void GetResource(ID3D11Resource** resource) = 0;
};

struct ID3D11DeviceContext : ID3D11DeviceChild {
    virtual void CopyResource(ID3D11Resource* destination, ID3D11Resource* source) = 0;
    virtual HRESULT Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP mapType, UINT mapFlags,
                        D3D11_MAPPED_SUBRESOURCE* mapped) = 0;
    virtual void Unmap(ID3D11Resource* resource, UINT subresource) = 0;
    virtual void Flush() = 0;
};

struct ID3D11Device : IUnknown {
    virtual HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                                    ID3D11Texture2D** texture) = 0;
    virtual void GetImmediateContext(ID3D11DeviceContext** context) = 0;
    virtual D3D_FEATURE_LEVEL GetFeatureLevel() = 0;
    // S_OK while the device works; after a removal or reset, why it happened
    // (DXGI_ERROR_DEVICE_HUNG, _REMOVED, _RESET, DRIVER_INTERNAL_ERROR).
    virtual HRESULT GetDeviceRemovedReason() = 0;
};

struct ID3D11Multithread : IUnknown {
    virtual void Enter() = 0;
    virtual void Leave() = 0;
    virtual BOOL SetMultithreadProtected(BOOL protect) = 0;
    virtual BOOL GetMultithreadProtected() = 0;
};

// Video processing.

enum D3D11_VIDEO_FRAME_FORMAT : UINT {
    D3D11_VIDEO_FRAME_FORMAT_PROGRESSIVE = 0,
    D3D11_VIDEO_FRAME_FORMAT_INTERLACED_TOP_FIELD_FIRST = 1,
    D3D11_VIDEO_FRAME_FORMAT_INTERLACED_BOTTOM_FIELD_FIRST = 2,
};

enum D3D11_VIDEO_USAGE : UINT {
    D3D11_VIDEO_USAGE_PLAYBACK_NORMAL = 0,
    D3D11_VIDEO_USAGE_OPTIMAL_SPEED = 1,
    D3D11_VIDEO_USAGE_OPTIMAL_QUALITY = 2,
};

struct D3D11_VIDEO_PROCESSOR_CONTENT_DESC {
    D3D11_VIDEO_FRAME_FORMAT InputFrameFormat;
    DXGI_RATIONAL InputFrameRate;
    UINT InputWidth;
    UINT InputHeight;
    DXGI_RATIONAL OutputFrameRate;
    UINT OutputWidth;
    UINT OutputHeight;
    D3D11_VIDEO_USAGE Usage;
};

enum D3D11_VPIV_DIMENSION : UINT {
    D3D11_VPIV_DIMENSION_UNKNOWN = 0,
    D3D11_VPIV_DIMENSION_TEXTURE2D = 1,
};

struct D3D11_TEX2D_VPIV {
    UINT MipSlice;
    UINT ArraySlice;
};

struct D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC {
    UINT FourCC;
    D3D11_VPIV_DIMENSION ViewDimension;
    union {
        D3D11_TEX2D_VPIV Texture2D;
    };
};

enum D3D11_VPOV_DIMENSION : UINT {
    D3D11_VPOV_DIMENSION_UNKNOWN = 0,
    D3D11_VPOV_DIMENSION_TEXTURE2D = 1,
    D3D11_VPOV_DIMENSION_TEXTURE2DARRAY = 2,
};

struct D3D11_TEX2D_VPOV {
    UINT MipSlice;
};

struct D3D11_TEX2D_ARRAY_VPOV {
    UINT MipSlice;
    UINT FirstArraySlice;
    UINT ArraySize;
};

struct D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC {
    D3D11_VPOV_DIMENSION ViewDimension;
    union {
        D3D11_TEX2D_VPOV Texture2D;
        D3D11_TEX2D_ARRAY_VPOV Texture2DArray;
    };
};

struct D3D11_VIDEO_COLOR_YCbCrA {
    float Y;
    float Cb;
    float Cr;
    float A;
};

struct D3D11_VIDEO_COLOR_RGBA {
    float R;
    float G;
    float B;
    float A;
};

struct D3D11_VIDEO_COLOR {
    union {
        D3D11_VIDEO_COLOR_YCbCrA YCbCr;
        D3D11_VIDEO_COLOR_RGBA RGBA;
    };
};

enum D3D11_VIDEO_PROCESSOR_ROTATION {
    D3D11_VIDEO_PROCESSOR_ROTATION_IDENTITY = 0,
    D3D11_VIDEO_PROCESSOR_ROTATION_90 = 1,
    D3D11_VIDEO_PROCESSOR_ROTATION_180 = 2,
    D3D11_VIDEO_PROCESSOR_ROTATION_270 = 3,
};

// What a video processor can do; FeatureCaps holds the optional states it
// honours.
struct D3D11_VIDEO_PROCESSOR_CAPS {
    UINT DeviceCaps;
    UINT FeatureCaps;
    UINT FilterCaps;
    UINT InputFormatCaps;
    UINT AutoStreamCaps;
    UINT StereoCaps;
    UINT RateConversionCapsCount;
    UINT MaxInputStreams;
    UINT MaxStreamStates;
};
// The driver honours VideoProcessorSetStreamRotation.
constexpr UINT D3D11_VIDEO_PROCESSOR_FEATURE_CAPS_ROTATION = 0x40;

struct ID3D11VideoProcessorEnumerator : ID3D11DeviceChild {
    virtual HRESULT GetVideoProcessorContentDesc(D3D11_VIDEO_PROCESSOR_CONTENT_DESC* desc) = 0;
    virtual HRESULT GetVideoProcessorCaps(D3D11_VIDEO_PROCESSOR_CAPS* caps) = 0;
};
struct ID3D11VideoProcessor : ID3D11DeviceChild {};
struct ID3D11VideoProcessorInputView : ID3D11View {
    virtual void GetDesc(D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC* desc) = 0;
};
struct ID3D11VideoProcessorOutputView : ID3D11View {
    virtual void GetDesc(D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC* desc) = 0;
};

struct D3D11_VIDEO_PROCESSOR_STREAM {
    BOOL Enable;
    UINT OutputIndex;
    UINT InputFrameOrField;
    UINT PastFrames;
    UINT FutureFrames;
    ID3D11VideoProcessorInputView** ppPastSurfaces;
    ID3D11VideoProcessorInputView* pInputSurface;
    ID3D11VideoProcessorInputView** ppFutureSurfaces;
    ID3D11VideoProcessorInputView** ppPastSurfacesRight;
    ID3D11VideoProcessorInputView* pInputSurfaceRight;
    ID3D11VideoProcessorInputView** ppFutureSurfacesRight;
};

struct ID3D11VideoDevice : IUnknown {
    virtual HRESULT CreateVideoProcessorEnumerator(const D3D11_VIDEO_PROCESSOR_CONTENT_DESC* desc,
                                                   ID3D11VideoProcessorEnumerator** enumerator) = 0;
    virtual HRESULT CreateVideoProcessor(ID3D11VideoProcessorEnumerator* enumerator, UINT rateConversionIndex,
                                         ID3D11VideoProcessor** processor) = 0;
    virtual HRESULT CreateVideoProcessorInputView(ID3D11Resource* resource, ID3D11VideoProcessorEnumerator* enumerator,
                                                  const D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC* desc,
                                                  ID3D11VideoProcessorInputView** view) = 0;
    virtual HRESULT CreateVideoProcessorOutputView(ID3D11Resource* resource, ID3D11VideoProcessorEnumerator* enumerator,
                                                   const D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC* desc,
                                                   ID3D11VideoProcessorOutputView** view) = 0;
};

struct ID3D11VideoContext : ID3D11DeviceChild {
    virtual void VideoProcessorSetStreamSourceRect(ID3D11VideoProcessor* processor, UINT streamIndex, BOOL enable,
                                                   const RECT* rect) = 0;
    virtual void VideoProcessorSetStreamDestRect(ID3D11VideoProcessor* processor, UINT streamIndex, BOOL enable,
                                                 const RECT* rect) = 0;
    virtual void VideoProcessorSetOutputTargetRect(ID3D11VideoProcessor* processor, BOOL enable, const RECT* rect) = 0;
    virtual void VideoProcessorSetOutputBackgroundColor(ID3D11VideoProcessor* processor, BOOL yCbCr,
                                                        const D3D11_VIDEO_COLOR* color) = 0;
    virtual void VideoProcessorSetStreamAutoProcessingMode(ID3D11VideoProcessor* processor, UINT streamIndex,
                                                           BOOL enable) = 0;
    // Clockwise; the source rectangle stays in the input's coordinates, the
    // destination rectangle is in the rotated picture's.
    virtual void VideoProcessorSetStreamRotation(ID3D11VideoProcessor* processor, UINT streamIndex, BOOL enable,
                                                 D3D11_VIDEO_PROCESSOR_ROTATION rotation) = 0;
    virtual HRESULT VideoProcessorBlt(ID3D11VideoProcessor* processor, ID3D11VideoProcessorOutputView* view,
                                      UINT outputFrame, UINT streamCount,
                                      const D3D11_VIDEO_PROCESSOR_STREAM* streams) = 0;
};

struct ID3D11VideoContext1 : ID3D11VideoContext {
    virtual void VideoProcessorSetStreamColorSpace1(ID3D11VideoProcessor* processor, UINT streamIndex,
                                                    DXGI_COLOR_SPACE_TYPE colorSpace) = 0;
    virtual void VideoProcessorSetOutputColorSpace1(ID3D11VideoProcessor* processor,
                                                    DXGI_COLOR_SPACE_TYPE colorSpace) = 0;
};

PLATFORM_DECLARE_IID(ID3D11DeviceChild, 0x1841e5c8, 0x16b0, 0x489b, 0xbc, 0xc8, 0x44, 0xcf, 0xb0, 0xd5, 0xde, 0xae)
PLATFORM_DECLARE_IID(ID3D11Resource, 0xdc8e63f3, 0xd12b, 0x4952, 0xb4, 0x7b, 0x5e, 0x45, 0x02, 0x6a, 0x86, 0x2d)
PLATFORM_DECLARE_IID(ID3D11Texture2D, 0x6f15aaf2, 0xd208, 0x4e89, 0x9a, 0xb4, 0x48, 0x95, 0x35, 0xd3, 0x4f, 0x9c)
PLATFORM_DECLARE_IID(ID3D11View, 0x839d1216, 0xbb2e, 0x412b, 0xb7, 0xf4, 0xa9, 0xdb, 0xeb, 0xe0, 0x8e, 0xd1)
PLATFORM_DECLARE_IID(ID3D11DeviceContext, 0xc0bfa96c, 0xe089, 0x44fb, 0x8e, 0xaf, 0x26, 0xf8, 0x79, 0x61, 0x90, 0xda)
PLATFORM_DECLARE_IID(ID3D11Device, 0xdb6f6ddb, 0xac77, 0x4e88, 0x82, 0x53, 0x81, 0x9d, 0xf9, 0xbb, 0xf1, 0x40)
PLATFORM_DECLARE_IID(ID3D11Multithread, 0x9b7e4e00, 0x342c, 0x4106, 0xa1, 0x9f, 0x4f, 0x27, 0x04, 0xf6, 0x89, 0xf0)
PLATFORM_DECLARE_IID(ID3D11VideoProcessorEnumerator, 0x31627037, 0x53ab, 0x4200, 0x90, 0x61, 0x05, 0xfa, 0xa9, 0xab,
                     0x45, 0xf9)
PLATFORM_DECLARE_IID(ID3D11VideoProcessor, 0x1d7b0652, 0x185f, 0x41c6, 0x85, 0xce, 0x0c, 0x5b, 0xe3, 0xd4, 0xae, 0x6c)
PLATFORM_DECLARE_IID(ID3D11VideoProcessorInputView, 0x11ec5a5f, 0x51dc, 0x4945, 0xab, 0x34, 0x6e, 0x8c, 0x21, 0x30,
                     0x0e, 0xa5)
PLATFORM_DECLARE_IID(ID3D11VideoProcessorOutputView, 0xa048285e, 0x25a9, 0x4527, 0xbd, 0x93, 0xd6, 0x8b, 0x68, 0xc4,
                     0x42, 0x54)
PLATFORM_DECLARE_IID(ID3D11VideoDevice, 0x10ec4d5b, 0x975a, 0x4689, 0xb9, 0xe4, 0xd0, 0xaa, 0xc3, 0x0f, 0xe3, 0x33)
PLATFORM_DECLARE_IID(ID3D11VideoContext, 0x61f21c45, 0x3c0e, 0x4a74, 0x9c, 0xea, 0x67, 0x10, 0x0d, 0x9a, 0xd5, 0xe4)
PLATFORM_DECLARE_IID(ID3D11VideoContext1, 0xa7f026da, 0xa5f8, 0x4487, 0xa5, 0x64, 0x15, 0xe3, 0x43, 0x57, 0x65, 0x1e)

HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE software, UINT flags,
                          const D3D_FEATURE_LEVEL* featureLevels, UINT featureLevelCount, UINT sdkVersion,
                          ID3D11Device** device, D3D_FEATURE_LEVEL* featureLevel, ID3D11DeviceContext** context);

#endif  // _WIN32
