// Media Foundation's functions, found at run time in the system's
// mfplat.dll. The N and KN editions of Windows have no such library until
// the Media Feature Pack is installed; a program that imported it would not
// even start there, and the launcher would never read why.
#pragma once

#include "platform/mfobjects.h"
#include "platform/tracked_sample.h"

// MFTEnum2 (Windows 10) is MFTEnumEx with an attribute store
// that can name the adapter whose hardware encoders are wanted. The program
// is 64-bit only, where Windows has one calling convention.
using MFTEnum2Function = HRESULT (*)(GUID category, UINT32 flags, const MFT_REGISTER_TYPE_INFO* inputType,
                                     const MFT_REGISTER_TYPE_INFO* outputType, IMFAttributes* attributes,
                                     IMFActivate*** activates, UINT32* count);

struct MediaFoundationLibrary {
    decltype(&MFStartup) startup = nullptr;
    decltype(&MFShutdown) shutdown = nullptr;
    decltype(&MFTEnumEx) enumEx = nullptr;
    decltype(&MFCreateAttributes) createAttributes = nullptr;
    decltype(&MFCreateMediaType) createMediaType = nullptr;
    decltype(&MFCreateSample) createSample = nullptr;
    decltype(&MFCreateMemoryBuffer) createMemoryBuffer = nullptr;
    decltype(&MFCreateDXGISurfaceBuffer) createDXGISurfaceBuffer = nullptr;
    decltype(&MFCreateDXGIDeviceManager) createDXGIDeviceManager = nullptr;
    // Null where the system has no MFTEnum2.
    MFTEnum2Function enum2 = nullptr;
    // Null where the system has no tracked samples (before Windows 8).
    MFCreateTrackedSampleFunction createTrackedSample = nullptr;
};

// Loads mfplat.dll from the system folder only and looks up every function
// the program calls. False when the library or one of the functions is
// missing; nothing is logged here. The library then stays loaded for the
// life of the process, as the objects made by it do.
bool loadMediaFoundation();

// The functions found by the last successful loadMediaFoundation; all null
// before it or after a failed one.
const MediaFoundationLibrary& mediaFoundation();
