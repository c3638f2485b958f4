#include "encode/encoder_settings.h"

#include "app/log.h"

namespace {

HRESULT setUint(ICodecAPI* codec, const GUID& property, UINT32 value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_UI4;
    v.ulVal = value;
    return codec->SetValue(&property, &v);
}

// A setting whose refusal is worth a line but not worth giving up the
// encoder for: the stream still works, only less well tuned.
void setLabelled(ICodecAPI* codec, const GUID& property, UINT32 value, const char* label) {
    HRESULT hr = setUint(codec, property, value);
    if (FAILED(hr)) logf("  encoder setting %s not accepted (0x%08lx)", label, statusText(hr));
}

void applyRateControl(ICodecAPI* codec, const Options& options) {
    // Quality mode keeps desktop text sharp at whatever rate that takes;
    // an encoder without it gets a capped VBR instead.
    if (!options.vbr &&
        SUCCEEDED(setUint(codec, CODECAPI_AVEncCommonRateControlMode, eAVEncCommonRateControlMode_Quality))) {
        setLabelled(codec, CODECAPI_AVEncCommonQuality, static_cast<UINT32>(options.quality), "quality");
        logf("  rate control: quality %d", options.quality);
        return;
    }
    setUint(codec, CODECAPI_AVEncCommonRateControlMode, eAVEncCommonRateControlMode_PeakConstrainedVBR);
    setLabelled(codec, CODECAPI_AVEncCommonMeanBitRate, static_cast<UINT32>(options.bitrate) * 1000u, "mean bit rate");
    setLabelled(codec, CODECAPI_AVEncCommonMaxBitRate, static_cast<UINT32>(options.maxrate) * 1000u, "max bit rate");
    logf("  rate control: constrained VBR %d/%d kbit/s", options.bitrate, options.maxrate);
}

}  // namespace

void applyEarlySettings(ICodecAPI* codec) {
    // The H.264 Video Encoder page asks for the B-picture count before the
    // output type, and an encoder that follows it reads it only then. The
    // later, labelled call says whether it was taken.
    setUint(codec, CODECAPI_AVEncMPVDefaultBPictureCount, 0);
}

void applyEncoderSettings(ICodecAPI* codec, const Options& options) {
    // Both hints take the same boolean variant; an encoder that ignores
    // them is still usable, so their results are not looked at.
    VARIANT on;
    VariantInit(&on);
    on.vt = VT_BOOL;
    on.boolVal = VARIANT_TRUE;
    codec->SetValue(&CODECAPI_AVLowLatencyMode, &on);
    codec->SetValue(&CODECAPI_AVEncCommonRealTime, &on);

    applyRateControl(codec, options);

    if (options.speed >= 0)
        setLabelled(codec, CODECAPI_AVEncCommonQualityVsSpeed, static_cast<UINT32>(options.speed), "quality-vs-speed");
    setLabelled(codec, CODECAPI_AVEncMPVGOPSize, static_cast<UINT32>(options.gop), "GOP size");
    // B-pictures would hold every picture back until the next one arrives.
    setLabelled(codec, CODECAPI_AVEncMPVDefaultBPictureCount, 0, "B-frames");
}
