// The openh264 library behind the openh264 encoder transform.
//
// How each Media Foundation value becomes an openh264 setting:
//
//   MF_MT_FRAME_SIZE             iPicWidth, iPicHeight (one spatial layer)
//   MF_MT_FRAME_RATE             fMaxFrameRate (the library caps it at 60)
//   MF_MT_MPEG2_PROFILE          100 High: the SPS says High (profile_idc 100), but
//                                openh264 has no 8x8 transform, so it codes with
//                                the tools High shares with Main (CABAC, 4x4
//                                transform) and the pictures are no better than
//                                Main's; 77 Main: CABAC, Main; 66 Baseline: CAVLC,
//                                Constrained Baseline.
//   colour attributes            bVideoSignalTypePresent, uiVideoFormat 5 (unspecified),
//                                bFullRange (MFNominalRange_16_235 = 0),
//                                bColorDescriptionPresent with uiColorPrimaries,
//                                uiTransferCharacteristics, uiColorMatrix (BT.709 = 1)
//   MF_LOW_LATENCY               openh264 never holds pictures back: each picture
//                                comes out of the call that took it, either way.
//   AVEncMPVDefaultBPictureCount only 0 (openh264 has no B-pictures).
//   AVEncMPVGOPSize N            uiIntraPeriod N with scene-change detection off, so
//                                an IDR every N pictures exactly; 0: two seconds.
//   RateControlMode Quality +    rate control off (RC_OFF_MODE) at a fixed QP taken
//   AVEncCommonQuality q         from the shared quality curve (q 85 gives QP 18).
//   PeakConstrainedVBR, CBR,     RC_BITRATE_MODE at MeanBitRate, iMaxBitrate =
//   Unconstrained VBR            MaxBitRate (CBR: the mean), frame skipping off so
//                                that every picture taken gives one picture out.
//                                A mean of 0, or a rate beyond 2^31 - 1 bit/s (an
//                                int to the library), is refused when the engine
//                                opens, that is when streaming begins.
//   AVEncCommonQualityVsSpeed s  iComplexityMode: 0..33 LOW, 34..66 MEDIUM,
//                                67..100 HIGH; not set: LOW, for real time at 1080p.
//   usage                        SCREEN_CONTENT_REAL_TIME: desktop pictures.
//   threads                      one slice per thread (SM_FIXEDSLCNUM_SLICE).
//   SPS/PPS                      openh264 writes them before every IDR; the engine
//                                takes them out and announces them instead.
//   input                        openh264 reads I420 only: the luma plane is read in
//                                place, the interleaved chroma is split into a
//                                scratch buffer of w*h/2 bytes per picture.
#include <wels/codec_api.h>

#include <algorithm>
#include <limits>
#include <thread>

#include "platform/linux/encoders/encoder_engine.h"
#include "platform/linux/encoders/engine_settings.h"

namespace platform::mf {

namespace {

constexpr UINT32 kMaxRate = static_cast<UINT32>(std::numeric_limits<int>::max());

int qpFor(UINT32 quality) { return std::clamp(quantizerFor(quality), kQuantiserMin, kQuantiserMax); }

class OpenH264Engine final : public EncoderEngine {
public:
    ~OpenH264Engine() override { close(); }

    HRESULT open(const EncoderSettings& s) override {
        close();
        if (WelsCreateSVCEncoder(&encoder_) != 0 || encoder_ == nullptr) return E_OUTOFMEMORY;
        SEncParamExt p;
        encoder_->GetDefaultParams(&p);
        p.iUsageType = SCREEN_CONTENT_REAL_TIME;
        p.iPicWidth = static_cast<int>(s.width);
        p.iPicHeight = static_cast<int>(s.height);
        p.fMaxFrameRate = std::min(60.0f, static_cast<float>(s.fpsNumerator) / static_cast<float>(s.fpsDenominator));
        p.iSpatialLayerNum = 1;
        p.iTemporalLayerNum = 1;
        p.uiIntraPeriod = idrInterval(s);
        p.bEnableSceneChangeDetect = false;
        p.bEnableFrameSkip = false;
        p.bEnableBackgroundDetection = true;
        p.bEnableAdaptiveQuant = s.rateControl != eAVEncCommonRateControlMode_Quality;
        p.eSpsPpsIdStrategy = CONSTANT_ID;
        p.iEntropyCodingModeFlag = s.profile == eAVEncH264VProfile_Base ? 0 : 1;
        int complexity = s.qualityVsSpeed < 0 ? 0 : std::min(s.qualityVsSpeed, 100) * 3 / 101;
        p.iComplexityMode = static_cast<ECOMPLEXITY_MODE>(complexity);
        unsigned threads = s.threads > 0 ? static_cast<unsigned>(s.threads)
                                         : std::min(4u, std::max(1u, std::thread::hardware_concurrency()));
        p.iMultipleThreadIdc = static_cast<unsigned short>(threads);

        const UINT32 mean = meanRate(s);
        SSpatialLayerConfig& layer = p.sSpatialLayers[0];
        layer.iVideoWidth = p.iPicWidth;
        layer.iVideoHeight = p.iPicHeight;
        layer.fFrameRate = p.fMaxFrameRate;
        layer.uiProfileIdc = s.profile == eAVEncH264VProfile_High   ? PRO_HIGH
                             : s.profile == eAVEncH264VProfile_Main ? PRO_MAIN
                                                                    : PRO_BASELINE;
        layer.sSliceArgument.uiSliceMode = threads > 1 ? SM_FIXEDSLCNUM_SLICE : SM_SINGLE_SLICE;
        layer.sSliceArgument.uiSliceNum = threads;
        if (s.rateControl == eAVEncCommonRateControlMode_Quality) {
            p.iRCMode = RC_OFF_MODE;
            layer.iDLayerQp = qpFor(s.quality);
            p.iTargetBitrate = layer.iSpatialBitrate = std::max<int>(1, static_cast<int>(mean));
        } else {
            UINT32 peak = s.rateControl == eAVEncCommonRateControlMode_CBR ? mean : std::max(mean, s.maxBitrate);
            // The library keeps rates as int: a larger one would turn
            // negative, which it takes here and then fails every picture on.
            if (mean == 0 || mean > kMaxRate || peak > kMaxRate) return fail(E_INVALIDARG);
            p.iRCMode = RC_BITRATE_MODE;
            p.iTargetBitrate = layer.iSpatialBitrate = static_cast<int>(mean);
            p.iMaxBitrate = layer.iMaxSpatialBitrate = s.rateControl == eAVEncCommonRateControlMode_UnconstrainedVBR
                                                           ? UNSPECIFIED_BIT_RATE
                                                           : static_cast<int>(peak);
        }
        layer.bVideoSignalTypePresent = true;
        layer.uiVideoFormat = 5;
        layer.bFullRange = s.fullRange;
        layer.bColorDescriptionPresent = true;
        layer.uiColorPrimaries = static_cast<unsigned char>(s.colourPrimaries);
        layer.uiTransferCharacteristics = static_cast<unsigned char>(s.transfer);
        layer.uiColorMatrix = static_cast<unsigned char>(s.matrix);

        int logLevel = WELS_LOG_QUIET;
        encoder_->SetOption(ENCODER_OPTION_TRACE_LEVEL, &logLevel);
        if (encoder_->InitializeExt(&p) != 0) return fail(E_INVALIDARG);
        SFrameBSInfo info{};
        if (encoder_->EncodeParameterSets(&info) != 0) return fail(E_FAIL);
        headers_.clear();
        appendLayers(info, false, true, headers_);
        width_ = s.width;
        height_ = s.height;
        chroma_.assign(static_cast<std::size_t>(width_) * height_ / 2, 0);
        return S_OK;
    }

    void close() override {
        if (encoder_ != nullptr) {
            encoder_->Uninitialize();
            WelsDestroySVCEncoder(encoder_);
        }
        encoder_ = nullptr;
    }

    bool isOpen() const override { return encoder_ != nullptr; }
    const std::vector<std::uint8_t>& parameterSets() const override { return headers_; }

    HRESULT encode(const Nv12Picture& picture, LONGLONG time, LONGLONG duration,
                   std::deque<EncodedPicture>& out) override {
        if (encoder_ == nullptr) return MF_E_NOT_INITIALIZED;
        const std::size_t half = width_ / 2;
        std::uint8_t* u = chroma_.data();
        std::uint8_t* v = u + half * (height_ / 2);
        for (UINT32 y = 0; y < height_ / 2; ++y) {
            const std::uint8_t* row = picture.chroma + y * picture.chromaPitch;
            for (std::size_t x = 0; x < half; ++x) {
                u[y * half + x] = row[2 * x];
                v[y * half + x] = row[2 * x + 1];
            }
        }
        SSourcePicture source{};
        source.iColorFormat = videoFormatI420;
        source.iPicWidth = static_cast<int>(width_);
        source.iPicHeight = static_cast<int>(height_);
        source.pData[0] = const_cast<std::uint8_t*>(picture.luma);
        source.iStride[0] = static_cast<int>(picture.lumaPitch);
        source.pData[1] = u;
        source.pData[2] = v;
        source.iStride[1] = source.iStride[2] = static_cast<int>(half);
        source.uiTimeStamp = time / 10000;  // milliseconds
        SFrameBSInfo info{};
        if (encoder_->EncodeFrame(&source, &info) != 0) return E_FAIL;
        if (info.eFrameType == videoFrameTypeSkip || info.eFrameType == videoFrameTypeInvalid) return S_OK;
        EncodedPicture encoded;
        appendLayers(info, true, false, encoded.bytes);
        encoded.idr = info.eFrameType == videoFrameTypeIDR;
        encoded.time = time;
        encoded.duration = duration;
        out.push_back(std::move(encoded));
        return S_OK;
    }

    HRESULT flush(std::deque<EncodedPicture>&) override { return S_OK; }

private:
    HRESULT fail(HRESULT hr) {
        close();
        return hr;
    }

    static void appendLayers(const SFrameBSInfo& info, bool dropParameterSets, bool onlyParameterSets,
                             std::vector<std::uint8_t>& out) {
        for (int i = 0; i < info.iLayerNum; ++i) {
            const SLayerBSInfo& layer = info.sLayerInfo[i];
            std::size_t size = 0;
            for (int n = 0; n < layer.iNalCount; ++n) size += static_cast<std::size_t>(layer.pNalLengthInByte[n]);
            appendNalUnits(layer.pBsBuf, size, dropParameterSets, onlyParameterSets, out);
        }
    }

    ISVCEncoder* encoder_ = nullptr;
    std::vector<std::uint8_t> headers_;
    std::vector<std::uint8_t> chroma_;
    UINT32 width_ = 0;
    UINT32 height_ = 0;
};

}  // namespace

std::unique_ptr<EncoderEngine> makeOpenH264Engine() { return std::make_unique<OpenH264Engine>(); }

}  // namespace platform::mf
