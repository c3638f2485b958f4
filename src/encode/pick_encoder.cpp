#include "app/log.h"
#include "app/mf_library.h"
#include "app/sender.h"
#include "encode/mf_constants.h"
#include "platform/kernel.h"

namespace {

constexpr std::uint32_t kNvidiaVendorId = 0x10DE;

// The enumeration result belongs to the caller: every entry is released
// and the array freed, whichever entry (if any) became the encoder.
void releaseCandidates(IMFActivate** activates, UINT32 count) {
    if (activates == nullptr) return;
    for (UINT32 i = 0; i < count; ++i)
        if (activates[i] != nullptr) activates[i]->Release();
    CoTaskMemFree(activates);
}

// The H.264 encoders, hardware first. On a PC with two GPUs, MFTEnumEx may
// list the other GPU's encoder first, which cannot share the capture
// device and would cost the zero-copy path; where MFTEnum2 exists (Windows
// 10 1703 on), the hardware encoders are those of the capture adapter. An
// adapter with none of its own (an encoder its driver does not tie to it)
// still gets the system's whole list.
HRESULT enumerateEncoders(const LUID& adapter, UINT32 flags, IMFActivate*** activates, UINT32* count) {
    MFT_REGISTER_TYPE_INFO output{MFMediaType_Video, MFVideoFormat_H264};
    const MFTEnum2Function enum2 = mediaFoundation().enum2;
    CP<IMFAttributes> attributes;
    if (enum2 != nullptr && (adapter.LowPart != 0 || adapter.HighPart != 0) &&
        SUCCEEDED(MFCreateAttributes(attributes.put(), 1)) &&
        SUCCEEDED(attributes->SetBlob(kEnumAdapterLuid, reinterpret_cast<const UINT8*>(&adapter), sizeof(adapter)))) {
        HRESULT hr = enum2(MFT_CATEGORY_VIDEO_ENCODER, flags, nullptr, &output, attributes.get(), activates, count);
        if (FAILED(hr) || *count != 0) return hr;
        CoTaskMemFree(*activates);
        *activates = nullptr;
    }
    return MFTEnumEx(MFT_CATEGORY_VIDEO_ENCODER, flags, nullptr, &output, activates, count);
}

}  // namespace

bool Sender::pickEncoder() {
    // NVENC reads the ring textures directly, so it needs the zero-copy
    // path, and list mode only reports the Media Foundation choice.
    if (zeroCopy && !options.noNvenc && !options.list && vendorId == kNvidiaVendorId) {
        ID3D11Texture2D* rings[kRingSize];
        for (int k = 0; k < kRingSize; ++k) rings[k] = ringTextures[k].get();
        if (nvenc.open(d3dDevice.get(), rings, kRingSize, pictureWidth, pictureHeight, options.fps, options.gop, options.qp,
                       options.maxrate)) {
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
    IMFActivate** activates = nullptr;
    UINT32 count = 0;
    HRESULT hr = enumerateEncoders(adapterLuid, flags, &activates, &count);
    if (FAILED(hr) || count == 0 || activates == nullptr) {
        logf("no H.264 encoder found (0x%08lx)", statusText(hr));
        releaseCandidates(activates, SUCCEEDED(hr) ? count : 0);
        return false;
    }

    bool chosen = false;
    for (UINT32 i = 0; i < count && !chosen; ++i) {
        if (options.mft >= 0 && static_cast<UINT32>(options.mft) != i) continue;
        logf("trying encoder #%u", i);
        if (configureEncoder(activates[i])) {
            activates[i]->AddRef();
            encoderActivate.attach(activates[i]);
            logf("using encoder #%u: %s (%s)", i, escapeControls(encoderName.c_str()).c_str(),
                 encoderAsync ? "asynchronous" : "synchronous");
            chosen = true;
        } else {
            encoder.reset();
        }
    }
    releaseCandidates(activates, count);
    return chosen;
}
