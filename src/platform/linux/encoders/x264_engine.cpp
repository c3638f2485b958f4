// The x264 library behind the x264 encoder transforms.
//
// How each Media Foundation value becomes an x264 setting:
//
//   MF_MT_FRAME_SIZE             i_width, i_height
//   MF_MT_FRAME_RATE             i_fps_num / i_fps_den (constant rate: b_vfr_input 0)
//   MF_MT_MPEG2_PROFILE          100 High: 8x8 transform on, so the stream is High
//                                even at the fastest presets, which switch it off;
//                                77 Main: no 8x8 transform; 66 Baseline: also no
//                                CABAC. x264_param_apply_profile then checks it.
//   MF_MT_VIDEO_PRIMARIES,       vui.i_colorprim, i_transfer, i_colmatrix (BT.709 = 1),
//   MF_MT_TRANSFER_FUNCTION,     vui.b_fullrange (MFNominalRange_16_235 = studio = 0)
//   MF_MT_YUV_MATRIX,
//   MF_MT_VIDEO_NOMINAL_RANGE
//   MF_LOW_LATENCY /             on: tune "zerolatency" and no look-ahead or frame
//   AVLowLatencyMode             delay at all: rc_lookahead 0, sync_lookahead 0,
//                                bframes 0, slice threads instead of frame threads,
//                                so each picture comes out of the call that took it.
//                                off: frame threads and the preset's look-ahead, so
//                                pictures come out some calls later (COMMAND_DRAIN
//                                gives them out).
//   AVEncCommonRealTime          accepted; the presets below are all real-time ones.
//   AVEncMPVDefaultBPictureCount only 0 is accepted (bframes 0): B-pictures would
//                                hold pictures back.
//   AVEncMPVGOPSize N            an IDR every N pictures exactly: keyint_max N, scene
//                                cut off (no extra I pictures), no open GOP.
//                                0: two seconds of pictures.
//   RateControlMode Quality +    a constant quantiser (CQP) for P pictures, I
//   AVEncCommonQuality q         pictures finer by x264's I/P factor: the QP of
//                                the shared quality curve less kBelowCurve,
//                                never below 1 (the top qualities all code at
//                                1). CRF at x264's "visually lossless" point
//                                codes a mostly still desktop finer than its
//                                number says and busy text coarser; at a
//                                constant QP on the curve itself a window moved
//                                over a flat background left faint trails, a
//                                few steps below it hardly any. Not CRF: to
//                                weigh each picture CRF makes a half-size copy
//                                of it and a motion search over that copy,
//                                which at ultrafast costs as much CPU as coding
//                                the picture; against CRF the constant QP costs
//                                less CPU per picture and holds or raises PSNR
//                                for somewhat more bits on desktops
//                                (bench_encoder_marks gives the figures). P
//                                pictures larger than their share of
//                                MF_MT_AVG_BITRATE raise the QP
//                                of the next ones (QuantiserCap): a constant QP
//                                alone would let noise or video grow to
//                                hundreds of Mbit/s.
//   RateControlMode              ABR at MeanBitRate with a VBV of MaxBitRate:
//   PeakConstrainedVBR           vbv_maxrate = max, vbv_bufsize = one second at max
//                                (max below mean counts as mean).
//   RateControlMode CBR          ABR with vbv_maxrate = vbv_bufsize = mean.
//   RateControlMode Unconstr. VBR ABR at the mean rate, no VBV.
//   MeanBitRate 0                the output type's MF_MT_AVG_BITRATE; when that is 0
//                                too, the bit-rate modes are refused when the
//                                engine opens, that is when streaming begins.
//   AVEncCommonQualityVsSpeed s  preset by s: 0..16 ultrafast, 17..33 superfast,
//                                34..50 veryfast, 51..66 faster, 67..83 fast,
//                                84..100 medium; not set: ultrafast. On a 1080p
//                                desktop at quality 85 it codes a picture in about
//                                half of superfast's time at under half of its
//                                CPU, at about the same PSNR (51.2 dB against
//                                51.6), for about 25 % more bits, still far below
//                                the rate caps (bench_encoder_presets).
//   SPS/PPS                      b_repeat_headers 0: IDR pictures carry none; the
//                                transform announces them in MF_MT_MPEG_SEQUENCE_HEADER.
//   output                       Annex-B (b_annexb 1), no access unit delimiters.
//   unchanged macroblocks        analyse.b_mb_info 1: each picture's macroblocks
//                                whose NV12 bytes equal the previous picture's
//                                are marked X264_MBINFO_CONSTANT, and x264 codes
//                                them as skipped (or as a zero motion vector
//                                where a skip would predict another one) when
//                                the previous picture is the reference and was
//                                coded at no coarser a quantiser, without the
//                                analysis that takes most of its time on a
//                                mostly still desktop. A skip repeats the
//                                decoded previous picture exactly, so still
//                                areas keep their quality until the next IDR
//                                picture codes them afresh. A picture with
//                                fewer than half of its macroblocks constant
//                                goes without marks: beside moving neighbours
//                                x264's forced zero motion costs more bits
//                                than its own choice (bench_encoder_marks).
//   loop filter                  the preset's (off at ultrafast), but in quality
//                                mode off for pictures coded at or below the
//                                quantiser at which H.264's filter changes no
//                                sample (15 with x264's default strengths,
//                                deblocking_line.h): there it only costs time,
//                                10..12 % of the CPU on whole-screen pictures
//                                at superfast with the same PSNR to six
//                                decimals. Pictures the quantiser cap codes
//                                above the line are filtered again.
//   threads                      one slice thread per CPU the process may use, at
//                                most four for ultrafast and eight for the slower
//                                presets: an ultrafast slice is so little work
//                                that beyond four the threads' hand-over costs
//                                more than they save (bench_encoder_presets).
#include <sched.h>
#include <stdint.h>

#include <x264.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/linux/encoders/constant_macroblocks.h"
#include "platform/linux/encoders/deblocking_line.h"
#include "platform/linux/encoders/engine_settings.h"
#include "platform/linux/encoders/quantiser_cap.h"
#include "platform/linux/encoders/x264_params.h"

namespace platform::mf {

namespace {

const char* const kPresets[] = {"ultrafast", "superfast", "veryfast", "faster", "fast", "medium"};

// How much finer than the shared quality curve the constant quantiser is
// (see the table above).
constexpr int kBelowCurve = 3;

// Bytes per picture at the output type's average bit rate.
std::size_t pictureShare(const EncoderSettings& s) {
    const std::uint64_t perSecond = static_cast<std::uint64_t>(meanRate(s)) / 8;
    return s.fpsNumerator == 0 ? 0 : static_cast<std::size_t>(perSecond * s.fpsDenominator / s.fpsNumerator);
}

// Index into kPresets.
int presetFor(int qualityVsSpeed) {
    if (qualityVsSpeed < 0) return 0;
    return std::min(qualityVsSpeed, 100) * 6 / 101;
}

// One thread per CPU the process may use, up to a cap: with slice threads
// each thread codes one slice of the picture. Beyond eight the slices' lost
// prediction costs more bits than the threads save time; ultrafast's slices
// are so quick that the hand-over between threads eats the gain beyond
// four. On two CPUs, alone, a second thread saves little; beside the X
// server and the receiver it lets the encode use whichever CPU is free, and
// a painted frame reaches the tablet sooner for a little more CPU
// (bench/pipeline/run.sh measures the delay).
int automaticThreads(int preset) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    int cpus = sched_getaffinity(0, sizeof(allowed), &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
    return std::clamp(cpus, 1, preset == 0 ? 4 : 8);
}

}  // namespace

bool x264PresetFilters(const EncoderSettings& s) {
    x264_param_t p;
    if (x264_param_default_preset(&p, kPresets[presetFor(s.qualityVsSpeed)], s.lowLatency ? "zerolatency" : nullptr) <
        0)
        return false;
    return p.b_deblocking_filter != 0;
}

bool filterActsAt(const x264_param_t& p, int quantiser) {
    return filterActs(p.b_deblocking_filter != 0, quantiser, p.i_deblocking_filter_alphac0, p.i_deblocking_filter_beta,
                      p.analyse.i_chroma_qp_offset);
}

HRESULT x264ParamsFor(const EncoderSettings& s, x264_param_t& p) {
    const int preset = presetFor(s.qualityVsSpeed);
    if (x264_param_default_preset(&p, kPresets[preset], s.lowLatency ? "zerolatency" : nullptr) < 0)
        return E_INVALIDARG;
    p.i_log_level = X264_LOG_NONE;
    p.i_csp = X264_CSP_NV12;
    p.i_width = static_cast<int>(s.width);
    p.i_height = static_cast<int>(s.height);
    p.i_fps_num = s.fpsNumerator;
    p.i_fps_den = s.fpsDenominator;
    p.i_timebase_num = s.fpsDenominator;
    p.i_timebase_den = s.fpsNumerator;
    p.b_vfr_input = 0;
    p.i_threads = s.threads > 0 ? s.threads : automaticThreads(preset);
    if (s.lowLatency) {
        p.b_sliced_threads = 1;
        p.rc.i_lookahead = 0;
        p.i_sync_lookahead = 0;
    }
    p.i_bframe = 0;
    p.i_keyint_max = static_cast<int>(idrInterval(s));
    p.i_keyint_min = p.i_keyint_max;
    p.i_scenecut_threshold = 0;
    p.b_open_gop = 0;
    p.b_intra_refresh = 0;
    p.analyse.b_mb_info = s.markConstantMacroblocks ? 1 : 0;
    p.analyse.b_mb_info_update = 0;

    p.vui.i_colorprim = s.colourPrimaries;
    p.vui.i_transfer = s.transfer;
    p.vui.i_colmatrix = s.matrix;
    p.vui.b_fullrange = s.fullRange ? 1 : 0;

    const UINT32 mean = meanRate(s);
    switch (s.rateControl) {
        case eAVEncCommonRateControlMode_Quality:
            p.rc.i_rc_method = X264_RC_CQP;
            // Near the top of the scale the curve less kBelowCurve would
            // reach 0 and below (qualities 98 to 100).
            p.rc.i_qp_constant = std::clamp(quantizerFor(s.quality) - kBelowCurve, kQuantiserMin, kQuantiserMax);
            // x264 clamps a forced quantiser into the range its I, P and B
            // factors span around the constant one. No B pictures are coded,
            // so a wide P/B factor only opens that range up to 51 for the
            // quantiser cap.
            p.rc.f_pb_factor = 1e4f;
            break;
        case eAVEncCommonRateControlMode_PeakConstrainedVBR:
            if (mean == 0) return E_INVALIDARG;
            p.rc.i_rc_method = X264_RC_ABR;
            p.rc.i_bitrate = static_cast<int>(mean / 1000);
            p.rc.i_vbv_max_bitrate = static_cast<int>(std::max(mean, s.maxBitrate) / 1000);
            p.rc.i_vbv_buffer_size = p.rc.i_vbv_max_bitrate;
            break;
        case eAVEncCommonRateControlMode_CBR:
            if (mean == 0) return E_INVALIDARG;
            p.rc.i_rc_method = X264_RC_ABR;
            p.rc.i_bitrate = static_cast<int>(mean / 1000);
            p.rc.i_vbv_max_bitrate = p.rc.i_bitrate;
            p.rc.i_vbv_buffer_size = p.rc.i_bitrate;
            break;
        default:
            if (mean == 0) return E_INVALIDARG;
            p.rc.i_rc_method = X264_RC_ABR;
            p.rc.i_bitrate = static_cast<int>(mean / 1000);
            break;
    }

    const char* profile = "high";
    if (s.profile == eAVEncH264VProfile_High) {
        p.analyse.b_transform_8x8 = 1;
    } else if (s.profile == eAVEncH264VProfile_Main) {
        profile = "main";
        p.analyse.b_transform_8x8 = 0;
    } else {
        profile = "baseline";
        p.analyse.b_transform_8x8 = 0;
        p.b_cabac = 0;
    }
    if (x264_param_apply_profile(&p, profile) < 0) return E_INVALIDARG;
    if (p.rc.i_rc_method == X264_RC_CQP) p.b_deblocking_filter = filterActsAt(p, p.rc.i_qp_constant) ? 1 : 0;
    p.b_repeat_headers = 0;
    p.b_annexb = 1;
    p.b_aud = 0;
    return S_OK;
}

namespace {

class X264Engine final : public EncoderEngine {
public:
    ~X264Engine() override { close(); }

    HRESULT open(const EncoderSettings& s) override {
        close();
        x264_param_t p;
        if (HRESULT hr = x264ParamsFor(s, p); FAILED(hr)) return hr;
        param_ = p;
        presetFilters_ = p;
        presetFilters_.b_deblocking_filter = x264PresetFilters(s) ? 1 : 0;
        cap_ = QuantiserCap(p.rc.i_qp_constant, p.rc.i_rc_method == X264_RC_CQP ? pictureShare(s) : 0);
        encoder_ = x264_encoder_open(&p);
        if (encoder_ == nullptr) return E_INVALIDARG;
        x264_nal_t* nals = nullptr;
        int count = 0;
        if (x264_encoder_headers(encoder_, &nals, &count) < 0 || count <= 0) {
            close();
            return E_FAIL;
        }
        constant_.reset();
        headers_.clear();
        for (int i = 0; i < count; ++i)
            if (nals[i].i_type == NAL_SPS || nals[i].i_type == NAL_PPS)
                headers_.insert(headers_.end(), nals[i].p_payload, nals[i].p_payload + nals[i].i_payload);
        pts_ = 0;
        return S_OK;
    }

    void close() override {
        if (encoder_ != nullptr) x264_encoder_close(encoder_);
        encoder_ = nullptr;
        times_.clear();
    }

    bool isOpen() const override { return encoder_ != nullptr; }
    const std::vector<std::uint8_t>& parameterSets() const override { return headers_; }

    HRESULT encode(const Nv12Picture& picture, LONGLONG time, LONGLONG duration,
                   std::deque<EncodedPicture>& out) override {
        if (encoder_ == nullptr) return MF_E_NOT_INITIALIZED;
        x264_picture_t in;
        x264_picture_init(&in);
        // x264 reads the planes in place (it copies them into its own frame),
        // so the texture or buffer is not copied here.
        in.img.i_csp = X264_CSP_NV12;
        in.img.i_plane = 2;
        in.img.plane[0] = const_cast<std::uint8_t*>(picture.luma);
        in.img.i_stride[0] = static_cast<int>(picture.lumaPitch);
        in.img.plane[1] = const_cast<std::uint8_t*>(picture.chroma);
        in.img.i_stride[1] = static_cast<int>(picture.chromaPitch);
        in.i_pts = pts_++;
        // Only a raised quantiser is forced: x264's own keeps IDR pictures
        // finer by its I/P factor.
        if (cap_.raised()) in.i_qpplus1 = cap_.next() + 1;
        followQuantiserWithFilter();
        if (param_.analyse.b_mb_info != 0) {
            // x264 holds the flags until it has coded the picture, which
            // without low latency is some calls later, and then frees them.
            const std::size_t count = ConstantMacroblocks::macroblocks(static_cast<std::uint32_t>(param_.i_width),
                                                                       static_cast<std::uint32_t>(param_.i_height));
            auto* flags = static_cast<std::uint8_t*>(std::malloc(count));
            if (flags == nullptr) return E_OUTOFMEMORY;
            const std::size_t constant =
                constant_.mark(picture, static_cast<std::uint32_t>(param_.i_width),
                               static_cast<std::uint32_t>(param_.i_height), X264_MBINFO_CONSTANT, flags);
            if (ConstantMacroblocks::worthMarking(constant, count)) {
                in.prop.mb_info = flags;
                in.prop.mb_info_free = std::free;
            } else {
                std::free(flags);
            }
        }
        times_.push_back({time, duration});
        return collect(&in, out);
    }

    // x264 takes no more pictures once it has been flushed, so an encoder
    // that held pictures is opened afresh with the same parameters (the
    // next picture is an IDR picture, with the same parameter sets).
    HRESULT flush(std::deque<EncodedPicture>& out) override {
        if (encoder_ == nullptr || x264_encoder_delayed_frames(encoder_) == 0) return S_OK;
        while (x264_encoder_delayed_frames(encoder_) > 0) {
            HRESULT hr = collect(nullptr, out);
            if (FAILED(hr)) return hr;
        }
        x264_encoder_close(encoder_);
        times_.clear();
        constant_.reset();
        encoder_ = x264_encoder_open(&param_);
        return encoder_ != nullptr ? S_OK : E_FAIL;
    }

private:
    // In quality mode the loop filter is on only while the quantiser the
    // cap codes at is above the line where the filter acts.
    void followQuantiserWithFilter() {
        if (param_.rc.i_rc_method != X264_RC_CQP) return;
        const bool acts = filterActsAt(presetFilters_, cap_.next());
        if (acts == (param_.b_deblocking_filter != 0)) return;
        // From the encoder's own parameters, which it has checked and
        // adjusted when it opened.
        x264_param_t current;
        x264_encoder_parameters(encoder_, &current);
        current.b_deblocking_filter = acts ? 1 : 0;
        if (x264_encoder_reconfig(encoder_, &current) == 0) param_.b_deblocking_filter = current.b_deblocking_filter;
    }

    HRESULT collect(x264_picture_t* in, std::deque<EncodedPicture>& out) {
        x264_picture_t result;
        x264_nal_t* nals = nullptr;
        int count = 0;
        int size = x264_encoder_encode(encoder_, &nals, &count, in, &result);
        if (size < 0) return E_FAIL;
        if (size == 0) return S_OK;
        EncodedPicture picture;
        // The payloads of one call follow each other in memory.
        picture.bytes.assign(nals[0].p_payload, nals[0].p_payload + size);
        picture.idr = result.b_keyframe != 0;
        cap_.coded(picture.bytes.size(), picture.idr);
        if (!times_.empty()) {
            picture.time = times_.front().time;
            picture.duration = times_.front().duration;
            times_.pop_front();
        }
        out.push_back(std::move(picture));
        return S_OK;
    }

    struct Times {
        LONGLONG time;
        LONGLONG duration;
    };
    x264_t* encoder_ = nullptr;
    x264_param_t param_{};
    // param_ with the preset's own loop filter setting.
    x264_param_t presetFilters_{};
    std::vector<std::uint8_t> headers_;
    std::deque<Times> times_;
    ConstantMacroblocks constant_;
    QuantiserCap cap_{0, 0};
    int64_t pts_ = 0;
};

}  // namespace

std::unique_ptr<EncoderEngine> makeX264Engine() { return std::make_unique<X264Engine>(); }

}  // namespace platform::mf
