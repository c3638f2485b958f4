// IMFTrackedSample: a sample that tells its owner when everyone else has
// let go of it (Windows 8 and later, MFCreateTrackedSample in mfplat.dll).
// The owner calls SetAllocator once; the sample then holds a reference to
// itself, and when every other reference is gone it invokes the owner's
// callback with an asynchronous result whose object is the sample, and
// clears the callback. mingw-w64's headers do not declare it, so both
// builds take this declaration, written from Microsoft's pages.
#pragma once

#include "platform/mfobjects.h"

struct IMFTrackedSample : IUnknown {
    // MF_E_NOTACCEPTING when an owner is set already.
    virtual HRESULT SetAllocator(IMFAsyncCallback* sampleAllocator, IUnknown* state) = 0;
};

// IID_IMFTrackedSample.
inline constexpr GUID kIidTrackedSample = {
    0x245bf8e9, 0x0755, 0x40f7, {0x88, 0xa5, 0xae, 0x0f, 0x18, 0xd5, 0x5e, 0x17}};

// MFCreateTrackedSample, looked up at run time.
using MFCreateTrackedSampleFunction = HRESULT (*)(IMFTrackedSample** sample);

#ifndef _WIN32
// The layer's: a sample as MFCreateSample makes, that can be tracked.
HRESULT MFCreateTrackedSample(IMFTrackedSample** sample);
#endif
