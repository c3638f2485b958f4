// DXGI: factory, adapters, outputs, desktop duplication and GDI-compatible
// surfaces, as far as the program calls them. On Linux the adapter and its
// outputs come from the capture source chosen at start-up: the X server, a
// wlroots compositor or the desktop portal (see docs/platform.md).
//
// On Windows the header includes the system's own declarations instead.
#pragma once

#ifdef _WIN32
#include "platform/unknown.h"

#include <dxgi1_2.h>
#else

#include "platform/unknown.h"

enum DXGI_FORMAT : UINT {
    DXGI_FORMAT_UNKNOWN = 0,
    DXGI_FORMAT_B8G8R8A8_UNORM = 87,
    DXGI_FORMAT_NV12 = 103,
};

enum DXGI_MODE_ROTATION : UINT {
    DXGI_MODE_ROTATION_UNSPECIFIED = 0,
    DXGI_MODE_ROTATION_IDENTITY = 1,
    DXGI_MODE_ROTATION_ROTATE90 = 2,
    DXGI_MODE_ROTATION_ROTATE180 = 3,
    DXGI_MODE_ROTATION_ROTATE270 = 4,
};

enum DXGI_COLOR_SPACE_TYPE : UINT {
    DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709 = 0,
    DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709 = 1,
    DXGI_COLOR_SPACE_RGB_STUDIO_G22_NONE_P709 = 2,
    DXGI_COLOR_SPACE_YCBCR_FULL_G22_NONE_P709_X601 = 5,
    DXGI_COLOR_SPACE_YCBCR_STUDIO_G22_LEFT_P601 = 6,
    DXGI_COLOR_SPACE_YCBCR_FULL_G22_LEFT_P601 = 7,
    DXGI_COLOR_SPACE_YCBCR_STUDIO_G22_LEFT_P709 = 8,
    DXGI_COLOR_SPACE_YCBCR_FULL_G22_LEFT_P709 = 9,
};

struct DXGI_RATIONAL {
    UINT Numerator;
    UINT Denominator;
};

struct DXGI_SAMPLE_DESC {
    UINT Count;
    UINT Quality;
};

struct DXGI_MODE_DESC {
    UINT Width;
    UINT Height;
    DXGI_RATIONAL RefreshRate;
    DXGI_FORMAT Format;
    UINT ScanlineOrdering;
    UINT Scaling;
};

struct DXGI_ADAPTER_DESC1 {
    WCHAR Description[128];
    UINT VendorId;
    UINT DeviceId;
    UINT SubSysId;
    UINT Revision;
    SIZE_T DedicatedVideoMemory;
    SIZE_T DedicatedSystemMemory;
    SIZE_T SharedSystemMemory;
    LUID AdapterLuid;
    UINT Flags;
};

struct DXGI_OUTPUT_DESC {
    WCHAR DeviceName[32];
    RECT DesktopCoordinates;
    BOOL AttachedToDesktop;
    DXGI_MODE_ROTATION Rotation;
    HMONITOR Monitor;
};

struct DXGI_OUTDUPL_DESC {
    DXGI_MODE_DESC ModeDesc;
    DXGI_MODE_ROTATION Rotation;
    BOOL DesktopImageInSystemMemory;
};

struct DXGI_OUTDUPL_POINTER_POSITION {
    POINT Position;
    BOOL Visible;
};

struct DXGI_OUTDUPL_FRAME_INFO {
    LARGE_INTEGER LastPresentTime;
    LARGE_INTEGER LastMouseUpdateTime;
    UINT AccumulatedFrames;
    BOOL RectsCoalesced;
    BOOL ProtectedContentMaskedOut;
    DXGI_OUTDUPL_POINTER_POSITION PointerPosition;
    UINT TotalMetadataBufferSize;
    UINT PointerShapeBufferSize;
};

constexpr HRESULT DXGI_ERROR_INVALID_CALL = hresultOf(0x887A0001u);
constexpr HRESULT DXGI_ERROR_NOT_FOUND = hresultOf(0x887A0002u);
constexpr HRESULT DXGI_ERROR_MORE_DATA = hresultOf(0x887A0003u);
constexpr HRESULT DXGI_ERROR_UNSUPPORTED = hresultOf(0x887A0004u);
constexpr HRESULT DXGI_ERROR_DEVICE_REMOVED = hresultOf(0x887A0005u);
constexpr HRESULT DXGI_ERROR_DEVICE_HUNG = hresultOf(0x887A0006u);
constexpr HRESULT DXGI_ERROR_DEVICE_RESET = hresultOf(0x887A0007u);
constexpr HRESULT DXGI_ERROR_DRIVER_INTERNAL_ERROR = hresultOf(0x887A0020u);
constexpr HRESULT DXGI_ERROR_NOT_CURRENTLY_AVAILABLE = hresultOf(0x887A0022u);
constexpr HRESULT DXGI_ERROR_ACCESS_LOST = hresultOf(0x887A0026u);
constexpr HRESULT DXGI_ERROR_WAIT_TIMEOUT = hresultOf(0x887A0027u);
constexpr HRESULT DXGI_ERROR_SESSION_DISCONNECTED = hresultOf(0x887A0028u);
constexpr HRESULT DXGI_ERROR_ACCESS_DENIED = hresultOf(0x887A002Bu);

struct IDXGIObject : IUnknown {};
struct IDXGIResource : IDXGIObject {};
struct IDXGISurface : IDXGIObject {};
struct IDXGISurface1 : IDXGISurface {
    // A GDI device context on the surface's current content (Discard FALSE
    // keeps it); what is drawn is in the surface after ReleaseDC.
    virtual HRESULT GetDC(BOOL discard, HDC* dc) = 0;
    virtual HRESULT ReleaseDC(RECT* dirtyRect) = 0;
};

struct IDXGIOutputDuplication : IDXGIObject {
    virtual void GetDesc(DXGI_OUTDUPL_DESC* desc) = 0;
    virtual HRESULT AcquireNextFrame(UINT timeoutMs, DXGI_OUTDUPL_FRAME_INFO* frameInfo,
                                     IDXGIResource** desktopResource) = 0;
    virtual HRESULT ReleaseFrame() = 0;
};

struct IDXGIOutput : IDXGIObject {
    virtual HRESULT GetDesc(DXGI_OUTPUT_DESC* desc) = 0;
};
struct IDXGIOutput1 : IDXGIOutput {
    virtual HRESULT DuplicateOutput(IUnknown* device, IDXGIOutputDuplication** duplication) = 0;
};

struct IDXGIAdapter : IDXGIObject {
    virtual HRESULT EnumOutputs(UINT output, IDXGIOutput** out) = 0;
};
struct IDXGIAdapter1 : IDXGIAdapter {
    virtual HRESULT GetDesc1(DXGI_ADAPTER_DESC1* desc) = 0;
};

struct IDXGIFactory : IDXGIObject {};
struct IDXGIFactory1 : IDXGIFactory {
    virtual HRESULT EnumAdapters1(UINT adapter, IDXGIAdapter1** out) = 0;
    // FALSE once the adapters this factory lists have changed; a new
    // factory lists them as they are now.
    virtual BOOL IsCurrent() = 0;
};

PLATFORM_DECLARE_IID(IDXGIObject, 0xaec22fb8, 0x76f3, 0x4639, 0x9b, 0xe0, 0x28, 0xeb, 0x43, 0xa6, 0x7a, 0x2e)
PLATFORM_DECLARE_IID(IDXGIResource, 0x035f3ab4, 0x482e, 0x4e50, 0xb4, 0x1f, 0x8a, 0x7f, 0x8b, 0xd8, 0x96, 0x0b)
PLATFORM_DECLARE_IID(IDXGISurface, 0xcafcb56c, 0x6ac3, 0x4889, 0xbf, 0x47, 0x9e, 0x23, 0xbb, 0xd2, 0x60, 0xec)
PLATFORM_DECLARE_IID(IDXGISurface1, 0x4AE63092, 0x6327, 0x4c1b, 0x80, 0xAE, 0xBF, 0xE1, 0x2E, 0xA3, 0x2B, 0x86)
PLATFORM_DECLARE_IID(IDXGIOutputDuplication, 0x191cfac3, 0xa341, 0x470d, 0xb2, 0x6e, 0xa8, 0x64, 0xf4, 0x28, 0x31, 0x9c)
PLATFORM_DECLARE_IID(IDXGIOutput, 0xae02eedb, 0xc735, 0x4690, 0x8d, 0x52, 0x5a, 0x8d, 0xc2, 0x02, 0x13, 0xaa)
PLATFORM_DECLARE_IID(IDXGIOutput1, 0x00cddea8, 0x939b, 0x4b83, 0xa3, 0x40, 0xa6, 0x85, 0x22, 0x66, 0x66, 0xcc)
PLATFORM_DECLARE_IID(IDXGIAdapter, 0x2411e7e1, 0x12ac, 0x4ccf, 0xbd, 0x14, 0x97, 0x98, 0xe8, 0x53, 0x4d, 0xc0)
PLATFORM_DECLARE_IID(IDXGIAdapter1, 0x29038f61, 0x3839, 0x4626, 0x91, 0xfd, 0x08, 0x68, 0x79, 0x01, 0x1a, 0x05)
PLATFORM_DECLARE_IID(IDXGIFactory, 0x7b7166ec, 0x21c7, 0x44ae, 0xb2, 0x1a, 0xc9, 0xae, 0x32, 0x1a, 0xe3, 0x69)
PLATFORM_DECLARE_IID(IDXGIFactory1, 0x770aae78, 0xf26f, 0x4dba, 0xa8, 0x29, 0x25, 0x3c, 0x83, 0xd1, 0xb3, 0x87)

HRESULT CreateDXGIFactory1(REFIID riid, void** factory);

#endif  // _WIN32
