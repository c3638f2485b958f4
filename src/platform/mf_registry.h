// The registry of transforms that MFTEnumEx lists. It starts with the
// layer's own H.264 encoders; tests and the simulated platform add, replace
// or remove entries to stand for the encoders of any machine.
//
// MFTEnumEx lists the matching entries hardware first, then software, each
// group in registration order. The built-in software encoders are, in this
// order: the x264 transform (synchronous), the openh264 transform
// (synchronous) and the asynchronous x264 transform. x264 comes first
// because it writes High profile and gives the most quality per bit; the
// asynchronous one comes last because it does the same work as the first
// and only serves to run the program's asynchronous path on real encoding.
// There is no hardware encoder on Linux, so the hardware-only enumeration
// finds nothing. MFTEnum2 lists the same, less the hardware transforms of
// other adapters when the attributes name one.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/mfobjects.h"

namespace platform::mf {

// Makes a new transform; its one reference goes to the caller.
using TransformFactory = std::function<HRESULT(IMFTransform** transform)>;

struct RegisteredTransform {
    std::string id;  // names the entry for replacing or removing it
    std::wstring friendlyName;
    GUID category = MFT_CATEGORY_VIDEO_ENCODER;
    MFT_REGISTER_TYPE_INFO input = {MFMediaType_Video, MFVideoFormat_NV12};
    MFT_REGISTER_TYPE_INFO output = {MFMediaType_Video, MFVideoFormat_H264};
    // Which enumeration flag lists it: MFT_ENUM_FLAG_SYNCMFT,
    // MFT_ENUM_FLAG_ASYNCMFT (software) or MFT_ENUM_FLAG_HARDWARE.
    UINT32 kind = MFT_ENUM_FLAG_SYNCMFT;
    // MF_TRANSFORM_ASYNC on the activation object (the transform's own
    // attributes say so too).
    bool async = false;
    // A hardware transform's adapter: MFTEnum2 with MFT_ENUM_ADAPTER_LUID
    // lists only the hardware transforms of that adapter. Unset, the
    // transform is listed for every adapter.
    std::optional<LUID> adapter;
    TransformFactory create;
};

// Adds an entry after the others of its group, or replaces in place the
// entry with the same id.
void registerTransform(RegisteredTransform entry);
// Removes the entry with that id; false when there is none.
bool unregisterTransform(const std::string& id);
// Leaves the registry empty, the built-in encoders included.
void clearTransforms();
// Back to the built-in encoders only.
void restoreBuiltInTransforms();
std::vector<RegisteredTransform> registeredTransforms();

}  // namespace platform::mf
