// The Windows build imports nothing from mfplat.dll: the program's calls of
// its functions land here and go on through the functions that
// loadMediaFoundation found. On Linux our layer defines them instead.
#ifdef _WIN32

#include "app/mf_library.h"

HRESULT WINAPI MFStartup(ULONG version, DWORD flags) { return mediaFoundation().startup(version, flags); }

HRESULT WINAPI MFShutdown() { return mediaFoundation().shutdown(); }

HRESULT WINAPI MFTEnumEx(GUID category, UINT32 flags, const MFT_REGISTER_TYPE_INFO* inputType,
                         const MFT_REGISTER_TYPE_INFO* outputType, IMFActivate*** activates, UINT32* count) {
    return mediaFoundation().enumEx(category, flags, inputType, outputType, activates, count);
}

HRESULT WINAPI MFCreateAttributes(IMFAttributes** attributes, UINT32 initialSize) {
    return mediaFoundation().createAttributes(attributes, initialSize);
}

HRESULT WINAPI MFCreateMediaType(IMFMediaType** type) { return mediaFoundation().createMediaType(type); }

HRESULT WINAPI MFCreateSample(IMFSample** sample) { return mediaFoundation().createSample(sample); }

HRESULT WINAPI MFCreateMemoryBuffer(DWORD maxLength, IMFMediaBuffer** buffer) {
    return mediaFoundation().createMemoryBuffer(maxLength, buffer);
}

HRESULT WINAPI MFCreateDXGISurfaceBuffer(REFIID riid, IUnknown* surface, UINT subresourceIndex, BOOL bottomUpWhenLinear,
                                         IMFMediaBuffer** buffer) {
    return mediaFoundation().createDXGISurfaceBuffer(riid, surface, subresourceIndex, bottomUpWhenLinear, buffer);
}

HRESULT WINAPI MFCreateDXGIDeviceManager(UINT* resetToken, IMFDXGIDeviceManager** manager) {
    return mediaFoundation().createDXGIDeviceManager(resetToken, manager);
}

#endif  // _WIN32
