/*
 * Keeps what the caller and the transform agree on: the output type, the input type that must
 * match it, and the codec properties, all gathered into one EncoderSettings. A type is first
 * reduced to plain facts, then checked, and stored only once every check has passed, so a refused
 * type changes nothing. The output type comes first, because the input type is judged against its
 * size and rate. One mutex guards this state; the public methods take it themselves, except
 * isSupported, so code that already holds it must not call the others.
 */
#include "platform/linux/encoders/mf_encoder_config.h"

#include "platform/linux/mf/mf_media_type.h"

namespace platform::mf {

namespace {

// Also keeps the 32-bit buffer sizes below from overflowing: 16384 x 16384 x 3 + 65536 is
// 805371904.
constexpr UINT32 kMaxDimension = 16384;

// The zeros mark what a type must state itself: without a frame size or rate they remain, and
// setOutputType refuses the type. The other defaults describe progressive BT.709 High profile
// video in limited range.
struct TypeFacts {
    GUID major{};
    GUID subtype{};
    UINT32 width = 0, height = 0;
    UINT32 fpsNumerator = 0, fpsDenominator = 0;
    UINT32 interlace = MFVideoInterlace_Progressive;
    UINT32 profile = eAVEncH264VProfile_High;
    UINT32 bitrate = 0;
    UINT32 primaries = MFVideoPrimaries_BT709;
    UINT32 transfer = MFVideoTransFunc_709;
    UINT32 matrix = MFVideoTransferMatrix_BT709;
    UINT32 range = MFNominalRange_16_235;
};

// Reads a type through the map when it is one of ours, so that a fault armed
// on the caller's attribute calls does not land here.
TypeFacts factsOf(IMFMediaType* type, AttributeMap& copy) {
    // Either way `copy` ends up holding the attributes, and the setters store that copy, not the
    // caller's object, so later changes to the caller's type do not reach the configuration.
    if (AttributeMap* ours = attributesOf(type)) {
        copy.copyFrom(*ours);
    } else {
        // A foreign type: take the attributes this transform reads.
        const GUID* guids[] = {&MF_MT_MAJOR_TYPE, &MF_MT_SUBTYPE};
        // A failed read is skipped, which leaves the attribute absent from the copy instead of
        // present with a zero value.
        for (const GUID* key : guids) {
            GUID value{};
            if (SUCCEEDED(type->GetGUID(*key, &value))) copy.set(*key, value);
        }
        // The pixel aspect ratio is not turned into a fact; it is copied so that the stored type
        // still carries it when it is given out again.
        const GUID* wide[] = {&MF_MT_FRAME_SIZE, &MF_MT_FRAME_RATE, &MF_MT_PIXEL_ASPECT_RATIO};
        for (const GUID* key : wide) {
            UINT64 value = 0;
            if (SUCCEEDED(type->GetUINT64(*key, &value))) copy.set(*key, value);
        }
        // An attribute missing from these three lists is lost for a foreign type, so one that
        // factsOf starts to read must be added here as well.
        const GUID* narrow[] = {&MF_MT_INTERLACE_MODE,     &MF_MT_MPEG2_PROFILE,     &MF_MT_AVG_BITRATE,
                                &MF_MT_VIDEO_PRIMARIES,    &MF_MT_TRANSFER_FUNCTION, &MF_MT_YUV_MATRIX,
                                &MF_MT_VIDEO_NOMINAL_RANGE};
        for (const GUID* key : narrow) {
            UINT32 value = 0;
            if (SUCCEEDED(type->GetUINT32(*key, &value))) copy.set(*key, value);
        }
    }
    TypeFacts f;
    copy.getGUID(MF_MT_MAJOR_TYPE, &f.major);
    copy.getGUID(MF_MT_SUBTYPE, &f.subtype);
    UINT64 packed = 0;
    if (SUCCEEDED(copy.getUINT64(MF_MT_FRAME_SIZE, &packed))) {
        // The width is in the high half and the height in the low half: 1920 x 1080 is packed as
        // 0x0000078000000438. The frame rate is packed alike, numerator high.
        f.width = static_cast<UINT32>(packed >> 32);
        f.height = static_cast<UINT32>(packed);
    }
    if (SUCCEEDED(copy.getUINT64(MF_MT_FRAME_RATE, &packed))) {
        f.fpsNumerator = static_cast<UINT32>(packed >> 32);
        f.fpsDenominator = static_cast<UINT32>(packed);
    }
    // The results are ignored from here on: these attributes are optional, and an absent one is
    // meant to leave the default in TypeFacts standing.
    copy.getUINT32(MF_MT_INTERLACE_MODE, &f.interlace);
    copy.getUINT32(MF_MT_MPEG2_PROFILE, &f.profile);
    copy.getUINT32(MF_MT_AVG_BITRATE, &f.bitrate);
    copy.getUINT32(MF_MT_VIDEO_PRIMARIES, &f.primaries);
    copy.getUINT32(MF_MT_TRANSFER_FUNCTION, &f.transfer);
    copy.getUINT32(MF_MT_YUV_MATRIX, &f.matrix);
    copy.getUINT32(MF_MT_VIDEO_NOMINAL_RANGE, &f.range);
    return f;
}

// Compares the fractions by cross-multiplying, in 64 bits because two 32-bit factors can exceed 32
// bits. 30/1 equals 60000/2000 (60000 on both sides), while 30000/1001 differs from 30/1 (30000
// against 30030). A rate of 0/0 would equal anything, so callers rule out a zero denominator
// first.
bool sameRate(UINT32 n1, UINT32 d1, UINT32 n2, UINT32 d2) {
    return static_cast<UINT64>(n1) * d2 == static_cast<UINT64>(n2) * d1;
}

// H.264 VUI numbers for the Media Foundation colour values; what has no
// H.264 number is written as "unspecified" (2).
int vuiPrimaries(UINT32 v) {
    switch (v) {
        case MFVideoPrimaries_BT709: return 1;
        case 3: return 4;  // BT.470-2 System M
        case 4: return 5;  // BT.470-2 System B,G
        case 5: return 6;  // SMPTE 170M
        case 6: return 7;  // SMPTE 240M
        case 9: return 9;  // BT.2020
        default: return 2;
    }
}
int vuiTransfer(UINT32 v) {
    switch (v) {
        case MFVideoTransFunc_709: return 1;
        case 8: return 13;   // sRGB
        case 15: return 16;  // SMPTE ST 2084
        default: return 2;
    }
}
int vuiMatrix(UINT32 v) {
    switch (v) {
        case MFVideoTransferMatrix_BT709: return 1;
        case 2: return 6;  // BT.601
        case 3: return 7;  // SMPTE 240M
        case 4: return 9;  // BT.2020 non-constant
        default: return 2;
    }
}

// Callers pass switches either as VT_BOOL or as a number. The return value tells whether the type
// was usable, not the switch's state; `out` is left alone when it was not.
bool boolOf(const VARIANT* v, bool* out) {
    if (v->vt == VT_BOOL) {
        *out = v->boolVal != VARIANT_FALSE;
        return true;
    }
    if (v->vt == VT_UI4) {
        *out = v->ulVal != 0;
        return true;
    }
    return false;
}

// setValue turns away whatever is not listed here. A property added to the list needs its own
// branch in getValue and setValue too: without one, setValue would accept a number and drop it.
const GUID* const kSupported[] = {
    &CODECAPI_AVLowLatencyMode,      &CODECAPI_AVEncCommonRealTime,       &CODECAPI_AVEncCommonRateControlMode,
    &CODECAPI_AVEncCommonQuality,    &CODECAPI_AVEncCommonQualityVsSpeed, &CODECAPI_AVEncCommonMeanBitRate,
    &CODECAPI_AVEncCommonMaxBitRate, &CODECAPI_AVEncMPVGOPSize,           &CODECAPI_AVEncMPVDefaultBPictureCount,
};

}  // namespace

HRESULT EncoderConfig::setOutputType(IMFMediaType* type, DWORD flags) {
    std::lock_guard<std::mutex> hold(lock_);
    if (type == nullptr) {
        if ((flags & MFT_SET_TYPE_TEST_ONLY) != 0) return S_OK;
        // The input type goes with the output type, since it was only valid against it. The
        // numbers in settings_ stay until the next output type overwrites them.
        hasOutput_ = hasInput_ = false;
        return S_OK;
    }
    AttributeMap copy;
    TypeFacts f = factsOf(type, copy);
    if (f.major != MFMediaType_Video || f.subtype != MFVideoFormat_H264) return MF_E_INVALIDMEDIATYPE;
    if (f.width == 0 || f.height == 0 || f.width > kMaxDimension || f.height > kMaxDimension)
        return MF_E_INVALIDMEDIATYPE;
    if ((f.width & 1) != 0 || (f.height & 1) != 0) return MF_E_INVALIDMEDIATYPE;  // NV12 needs even sizes
    if (f.fpsNumerator == 0 || f.fpsDenominator == 0) return MF_E_INVALIDMEDIATYPE;
    if (f.interlace != MFVideoInterlace_Progressive) return MF_E_INVALIDMEDIATYPE;
    if (f.profile != eAVEncH264VProfile_High && f.profile != eAVEncH264VProfile_Main &&
        f.profile != eAVEncH264VProfile_Base)
        return MF_E_INVALIDMEDIATYPE;
    // With an input type set, only bit rate, profile, colour and the like can still change. To
    // change size or rate the caller clears the input type first.
    if (hasInput_) {
        // The input type was agreed for the old output; a new output of
        // another size or rate would leave the two disagreeing.
        UINT32 w = settings_.width, h = settings_.height;
        if (w != f.width || h != f.height ||
            !sameRate(settings_.fpsNumerator, settings_.fpsDenominator, f.fpsNumerator, f.fpsDenominator))
            return MF_E_INVALIDMEDIATYPE;
    }
    // A test runs through the same checks as a real call, and stops just before the first write.
    if ((flags & MFT_SET_TYPE_TEST_ONLY) != 0) return S_OK;
    // Field by field, not as a whole new struct, so that the codec properties and the thread count
    // set earlier survive a new output type.
    settings_.width = f.width;
    settings_.height = f.height;
    settings_.fpsNumerator = f.fpsNumerator;
    settings_.fpsDenominator = f.fpsDenominator;
    settings_.profile = f.profile;
    settings_.averageBitrate = f.bitrate;
    settings_.colourPrimaries = vuiPrimaries(f.primaries);
    settings_.transfer = vuiTransfer(f.transfer);
    settings_.matrix = vuiMatrix(f.matrix);
    settings_.fullRange = f.range == MFNominalRange_0_255;
    output_.copyFrom(copy);
    // outputCurrentType adds the header from the encoder's real parameter sets. One left over from
    // the caller's type would be reported while there are none yet.
    output_.remove(MF_MT_MPEG_SEQUENCE_HEADER);
    hasOutput_ = true;
    return S_OK;
}

HRESULT EncoderConfig::setInputType(IMFMediaType* type, DWORD flags) {
    std::lock_guard<std::mutex> hold(lock_);
    if (type == nullptr) {
        if ((flags & MFT_SET_TYPE_TEST_ONLY) == 0) hasInput_ = false;
        return S_OK;
    }
    // Without an output type there is no size or rate to compare with.
    if (!hasOutput_) return MF_E_TRANSFORM_TYPE_NOT_SET;
    AttributeMap copy;
    TypeFacts f = factsOf(type, copy);
    if (f.major != MFMediaType_Video || f.subtype != MFVideoFormat_NV12) return MF_E_INVALIDMEDIATYPE;
    if (f.width != settings_.width || f.height != settings_.height) return MF_E_INVALIDMEDIATYPE;
    // The zero check must come first, because sameRate would take 0/0 as equal to the output's
    // rate.
    if (f.fpsDenominator == 0 ||
        !sameRate(f.fpsNumerator, f.fpsDenominator, settings_.fpsNumerator, settings_.fpsDenominator))
        return MF_E_INVALIDMEDIATYPE;
    if (f.interlace != MFVideoInterlace_Progressive) return MF_E_INVALIDMEDIATYPE;
    if ((flags & MFT_SET_TYPE_TEST_ONLY) != 0) return S_OK;
    input_.copyFrom(copy);
    hasInput_ = true;
    return S_OK;
}

HRESULT EncoderConfig::outputCurrentType(const std::vector<std::uint8_t>& parameterSets, IMFMediaType** type) const {
    if (type == nullptr) return E_POINTER;
    *type = nullptr;
    std::lock_guard<std::mutex> hold(lock_);
    if (!hasOutput_) return MF_E_TRANSFORM_TYPE_NOT_SET;
    // The header goes into this copy, so output_ itself stays without one, and each call reports
    // the parameter sets it was handed.
    MediaType* copy = copyMediaType(output_);
    if (!parameterSets.empty()) copy->attributeMap().set(MF_MT_MPEG_SEQUENCE_HEADER, parameterSets);
    *type = copy;
    return S_OK;
}

HRESULT EncoderConfig::inputCurrentType(IMFMediaType** type) const {
    if (type == nullptr) return E_POINTER;
    *type = nullptr;
    std::lock_guard<std::mutex> hold(lock_);
    if (!hasInput_) return MF_E_TRANSFORM_TYPE_NOT_SET;
    *type = copyMediaType(input_);
    return S_OK;
}

HRESULT EncoderConfig::inputStreamInfo(MFT_INPUT_STREAM_INFO* info) const {
    if (info == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> hold(lock_);
    if (!hasInput_) return MF_E_TRANSFORM_TYPE_NOT_SET;
    *info = MFT_INPUT_STREAM_INFO{};
    info->dwFlags = 0x1 | 0x2;  // whole samples, one sample per buffer
    // NV12 has a full luma plane and half as many chroma bytes: 1920 x 1080 gives 3110400.
    info->cbSize = settings_.width * settings_.height * 3 / 2;
    return S_OK;
}

HRESULT EncoderConfig::outputStreamInfo(DWORD extraFlags, MFT_OUTPUT_STREAM_INFO* info) const {
    if (info == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> hold(lock_);
    if (!hasOutput_) return MF_E_TRANSFORM_TYPE_NOT_SET;
    *info = MFT_OUTPUT_STREAM_INFO{};
    info->dwFlags = MFT_OUTPUT_STREAM_WHOLE_SAMPLES | MFT_OUTPUT_STREAM_SINGLE_SAMPLE_PER_BUFFER | extraFlags;
    // Room for the worst picture: finely detailed content at the highest
    // quality can code larger than its raw size, and a picture that does not
    // fit the caller's buffer cannot be given out at all.
    info->cbSize = settings_.width * settings_.height * 3 + 65536;
    info->cbAlignment = 0;
    return S_OK;
}

// Reads only a constant table and takes no lock, which lets setValue call it while holding the
// mutex.
HRESULT EncoderConfig::isSupported(const GUID* api) const {
    if (api == nullptr) return E_POINTER;
    for (const GUID* known : kSupported)
        if (*known == *api) return S_OK;
    return E_NOTIMPL;
}

HRESULT EncoderConfig::getValue(const GUID* api, VARIANT* value) const {
    if (api == nullptr || value == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> hold(lock_);
    VariantInit(value);
    // Most properties are numbers, so this type is set up front; the switches and the unknown case
    // replace it.
    value->vt = VT_UI4;
    if (*api == CODECAPI_AVLowLatencyMode || *api == CODECAPI_AVEncCommonRealTime) {
        value->vt = VT_BOOL;
        // Reports what was set through this interface alone; the low-latency attribute that
        // settings() also takes into account does not show here.
        bool on = *api == CODECAPI_AVLowLatencyMode ? lowLatencyProperty_ : settings_.realTime;
        value->boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
    } else if (*api == CODECAPI_AVEncCommonRateControlMode) {
        value->ulVal = settings_.rateControl;
    } else if (*api == CODECAPI_AVEncCommonQuality) {
        value->ulVal = settings_.quality;
    } else if (*api == CODECAPI_AVEncCommonQualityVsSpeed) {
        // -1 stands for not set, and cast to ULONG it would read as 4294967295, so the call fails
        // instead.
        if (settings_.qualityVsSpeed < 0) return MF_E_ATTRIBUTENOTFOUND;
        value->ulVal = static_cast<ULONG>(settings_.qualityVsSpeed);
    } else if (*api == CODECAPI_AVEncCommonMeanBitRate) {
        value->ulVal = settings_.meanBitrate;
    } else if (*api == CODECAPI_AVEncCommonMaxBitRate) {
        value->ulVal = settings_.maxBitrate;
    } else if (*api == CODECAPI_AVEncMPVGOPSize) {
        value->ulVal = settings_.gop;
    } else if (*api == CODECAPI_AVEncMPVDefaultBPictureCount) {
        value->ulVal = 0;
    } else {
        value->vt = VT_EMPTY;
        return E_NOTIMPL;
    }
    return S_OK;
}

HRESULT EncoderConfig::setValue(const GUID* api, const VARIANT* value) {
    if (api == nullptr || value == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> hold(lock_);
    // The switches are handled before the VT_UI4 check below, which would refuse a VT_BOOL.
    if (*api == CODECAPI_AVLowLatencyMode || *api == CODECAPI_AVEncCommonRealTime) {
        bool on = false;
        if (!boolOf(value, &on)) return E_INVALIDARG;
        if (*api == CODECAPI_AVLowLatencyMode)
            lowLatencyProperty_ = on;
        else
            settings_.realTime = on;
        return S_OK;
    }
    if (isSupported(api) != S_OK) return E_NOTIMPL;
    if (value->vt != VT_UI4) return E_INVALIDARG;
    const ULONG v = value->ulVal;
    if (*api == CODECAPI_AVEncCommonRateControlMode) {
        // The modes are numbered from 0 with quality as 3, so this one comparison admits the
        // bit-rate modes up to it and refuses the later ones.
        if (v > eAVEncCommonRateControlMode_Quality) return E_INVALIDARG;
        settings_.rateControl = v;
    } else if (*api == CODECAPI_AVEncCommonQuality) {
        if (v > 100) return E_INVALIDARG;
        settings_.quality = v;
    } else if (*api == CODECAPI_AVEncCommonQualityVsSpeed) {
        if (v > 100) return E_INVALIDARG;
        settings_.qualityVsSpeed = static_cast<int>(v);
    } else if (*api == CODECAPI_AVEncCommonMeanBitRate) {
        // 0 means "not given" in the settings, so it cannot be asked for as a rate; once set, a
        // rate can be replaced here but not taken back.
        if (v == 0) return E_INVALIDARG;
        settings_.meanBitrate = v;
    } else if (*api == CODECAPI_AVEncCommonMaxBitRate) {
        if (v == 0) return E_INVALIDARG;
        settings_.maxBitrate = v;
    } else if (*api == CODECAPI_AVEncMPVGOPSize) {
        // 0 is allowed and returns to the default, which idrInterval makes two seconds of
        // pictures.
        settings_.gop = v;
    } else if (*api == CODECAPI_AVEncMPVDefaultBPictureCount) {
        // B-pictures hold pictures back for reordering; a live stream's
        // encoder has none.
        if (v != 0) return E_INVALIDARG;
    }
    return S_OK;
}

bool EncoderConfig::hasOutputType() const {
    std::lock_guard<std::mutex> hold(lock_);
    return hasOutput_;
}

bool EncoderConfig::hasInputType() const {
    std::lock_guard<std::mutex> hold(lock_);
    return hasInput_;
}

// This and height() lock separately, so a new output type can come between the two calls;
// settings() gives both from one moment.
UINT32 EncoderConfig::width() const {
    std::lock_guard<std::mutex> hold(lock_);
    return settings_.width;
}

UINT32 EncoderConfig::height() const {
    std::lock_guard<std::mutex> hold(lock_);
    return settings_.height;
}

EncoderSettings EncoderConfig::settings(bool lowLatencyAttribute) const {
    std::lock_guard<std::mutex> hold(lock_);
    // A copy made under the lock: the engine can work from it while later calls change the
    // configuration, and those changes show in the next copy.
    EncoderSettings s = settings_;
    // Either source is enough to turn low latency on, and neither can turn off what the other asks
    // for.
    s.lowLatency = lowLatencyAttribute || lowLatencyProperty_;
    return s;
}

void EncoderConfig::setThreads(int threads) {
    std::lock_guard<std::mutex> hold(lock_);
    settings_.threads = threads;
}

}  // namespace platform::mf
