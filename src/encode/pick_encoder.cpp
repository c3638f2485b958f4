#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "app/log.h"
#include "app/mf_library.h"
#include "app/sender.h"
#include "encode/mf_constants.h"
#include "platform/kernel.h"

namespace {

constexpr std::uint32_t kNvidiaVendorId = 0x10DE;

// What tells one encoder apart from another in two enumerations, whose
// activation objects are new each time: a hardware encoder's device link,
// else a software encoder's class, else its name.
std::wstring identity(IMFActivate* activate) {
    std::wstring key;
    LPWSTR text = nullptr;
    UINT32 length = 0;
    GUID clsid{};
    if (SUCCEEDED(activate->GetAllocatedString(kHardwareUrl, &text, &length)) && text != nullptr) {
        key = L"url:" + std::wstring(text);
    } else if (SUCCEEDED(activate->GetGUID(kTransformClsid, &clsid))) {
        wchar_t hex[64];
        swprintf(hex, 64, L"clsid:%08lx-%04x-%04x-%02x%02x%02x%02x%02x%02x%02x%02x",
                 static_cast<unsigned long>(clsid.Data1), clsid.Data2, clsid.Data3, clsid.Data4[0], clsid.Data4[1],
                 clsid.Data4[2], clsid.Data4[3], clsid.Data4[4], clsid.Data4[5], clsid.Data4[6], clsid.Data4[7]);
        key = hex;
    } else if (SUCCEEDED(activate->GetAllocatedString(kFriendlyName, &text, &length)) && text != nullptr) {
        key = L"name:" + std::wstring(text);
    }
    if (text != nullptr) CoTaskMemFree(text);
    return key;
}

// Takes the entries of an enumeration result into `list`, each encoder
// once, and frees the result, which belongs to the caller.
void takeEntries(IMFActivate** activates, UINT32 count, std::vector<CP<IMFActivate>>& list,
                 std::vector<std::wstring>& seen) {
    if (activates == nullptr) return;
    for (UINT32 i = 0; i < count; ++i) {
        CP<IMFActivate> entry;
        entry.attach(activates[i]);
        if (!entry) continue;
        std::wstring key = identity(entry.get());
        if (!key.empty() && std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
        seen.push_back(std::move(key));
        list.push_back(std::move(entry));
    }
    CoTaskMemFree(activates);
}

// The H.264 encoders, hardware first. On a PC with two GPUs the capture
// adapter's own encoders share its device and keep the zero-copy path, so
// where MFTEnum2 exists (it names them by the adapter's LUID) they come
// first; then the rest of the system's list, so that `--mft N` and the
// launcher's next-encoder fall-back still reach the other GPU's encoders
// and the software ones.
HRESULT enumerateEncoders(const LUID& adapter, UINT32 flags, std::vector<CP<IMFActivate>>& list) {
    MFT_REGISTER_TYPE_INFO output{MFMediaType_Video, MFVideoFormat_H264};
    std::vector<std::wstring> seen;
    IMFActivate** activates = nullptr;
    UINT32 count = 0;
    const MFTEnum2Function enum2 = mediaFoundation().enum2;
    CP<IMFAttributes> attributes;
    if (enum2 != nullptr && (adapter.LowPart != 0 || adapter.HighPart != 0) &&
        SUCCEEDED(MFCreateAttributes(attributes.put(), 1)) &&
        SUCCEEDED(attributes->SetBlob(kEnumAdapterLuid, reinterpret_cast<const UINT8*>(&adapter), sizeof(adapter))) &&
        SUCCEEDED(enum2(MFT_CATEGORY_VIDEO_ENCODER, MFT_ENUM_FLAG_HARDWARE | MFT_ENUM_FLAG_SORTANDFILTER, nullptr,
                        &output, attributes.get(), &activates, &count)))
        takeEntries(activates, count, list, seen);
    activates = nullptr;
    count = 0;
    HRESULT hr = MFTEnumEx(MFT_CATEGORY_VIDEO_ENCODER, flags, nullptr, &output, &activates, &count);
    if (FAILED(hr)) return hr;
    takeEntries(activates, count, list, seen);
    return S_OK;
}

}  // namespace

bool Sender::pickEncoder() {
    // NVENC reads the ring textures directly, so it needs the zero-copy
    // path, and list mode only reports the Media Foundation choice.
    if (zeroCopy && !options.noNvenc && !options.list && vendorId == kNvidiaVendorId) {
        ID3D11Texture2D* rings[kRingSize];
        for (int k = 0; k < kRingSize; ++k) rings[k] = ringTextures[k].get();
        if (nvenc.open(d3dDevice.get(), rings, kRingSize, pictureWidth, pictureHeight, options.fps, options.gop,
                       options.qp, options.maxrate)) {
            nvencActive = true;
            encoderName = "NVIDIA NVENC (direct)";
            logf("using encoder: %s, quality target %d, cap %d kbit/s", encoderName.c_str(), options.qp,
                 options.maxrate);
            return true;
        }
        logf("NVENC not used: %s", escapeControls(nvenc.errorText).c_str());
        if (nvenc.driverTooOld())
            logf("  NVENC: the driver offers API %u.%u, 12.2 is needed", nvenc.driverVersion >> 4,
                 nvenc.driverVersion & 0xF);
        nvenc.close();
    }

    UINT32 flags = MFT_ENUM_FLAG_HARDWARE | MFT_ENUM_FLAG_SORTANDFILTER;
    if (options.software) flags |= MFT_ENUM_FLAG_SYNCMFT | MFT_ENUM_FLAG_ASYNCMFT;
    std::vector<CP<IMFActivate>> candidates;
    HRESULT hr = enumerateEncoders(adapterLuid, flags, candidates);
    if (FAILED(hr) || candidates.empty()) {
        logf("no H.264 encoder found (0x%08lx)", statusText(hr));
        return false;
    }

    const UINT32 count = static_cast<UINT32>(candidates.size());
    // A launcher that asks for an encoder by the number an earlier run
    // logged gets told when there is no longer such a one (a driver gone,
    // --software left out), instead of an exit code 3 with nothing said.
    if (options.mft >= 0 && static_cast<UINT32>(options.mft) >= count) {
        logf("no encoder #%d (there are %u)", options.mft, count);
        return false;
    }

    for (UINT32 i = 0; i < count; ++i) {
        if (options.mft >= 0 && static_cast<UINT32>(options.mft) != i) continue;
        logf("trying encoder #%u", i);
        if (configureEncoder(candidates[i].get())) {
            encoderActivate = std::move(candidates[i]);
            logf("using encoder #%u: %s (%s)", i, escapeControls(encoderName.c_str()).c_str(),
                 encoderAsync ? "asynchronous" : "synchronous");
            return true;
        }
        encoder.reset();
    }
    return false;
}
