// The loop filter is left off only where it would change nothing: the line
// follows H.264's alpha and beta tables, x264 coding at the line decodes to
// the same pictures with the filter on and off (and one step above it does
// not), and quality mode codes without the filter below the line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "h264_decoder.h"
#include "platform/linux/encoders/deblocking_line.h"
#include "platform/linux/encoders/encoder_engine.h"
#include "platform/linux/encoders/x264_params.h"

namespace {

using platform::mf::highestUnfilteredQuantiser;

TEST(EncoderDeblocking, TheLineFollowsTheStrengthsAndTheChromaOffset) {
    struct Case {
        const char* name;
        int alpha, beta, chroma, line;
    };
    const Case cases[] = {
        {"x264's defaults", 0, 0, 0, 15},
        {"a weaker alpha moves it up by two a step", -1, 0, 0, 17},
        {"the weaker of the two decides", 2, -1, 0, 17},
        {"stronger both", 2, 1, 0, 13},
        {"a positive chroma offset filters chroma sooner", 0, 0, 2, 13},
        {"a negative one changes nothing", 0, 0, -2, 15},
        {"the strongest filter acts at every quantiser", 6, 6, 12, -1},
        {"the weakest acts from 28 on", -6, -6, 0, 27},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(highestUnfilteredQuantiser(c.alpha, c.beta, c.chroma), c.line);
    }
}

constexpr int kWidth = 256;
constexpr int kHeight = 128;

// A smooth gradient with a little texture that drifts: the quantised
// blocks leave small steps at their edges, the ones the filter smooths
// once it acts.
void fillPicture(int index, std::vector<std::uint8_t>& nv12) {
    nv12.assign(kWidth * kHeight * 3 / 2, 0);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double v = 60 + 0.4 * (x + 2 * index) + 0.3 * y + 6 * std::sin((x + 3 * index) * 0.37 + y * 0.21);
            nv12[y * kWidth + x] = static_cast<std::uint8_t>(std::lround(v));
        }
    std::uint8_t* chroma = nv12.data() + kWidth * kHeight;
    for (int y = 0; y < kHeight / 2; ++y)
        for (int x = 0; x < kWidth; ++x)
            chroma[y * kWidth + x] = static_cast<std::uint8_t>(110 + (x + index) % 32 + y / 4);
}

// Six pictures coded by x264 at constant quantiser `qp`, decoded.
std::vector<DecodedPicture> codeAt(int qp, bool filter) {
    x264_param_t p;
    x264_param_default_preset(&p, "superfast", "zerolatency");
    p.i_log_level = X264_LOG_NONE;
    p.i_csp = X264_CSP_NV12;
    p.i_width = kWidth;
    p.i_height = kHeight;
    p.i_threads = 1;
    p.rc.i_rc_method = X264_RC_CQP;
    p.rc.i_qp_constant = qp;
    // I pictures at the same quantiser as P pictures, so that both are at
    // the quantiser under test.
    p.rc.f_ip_factor = 1.0f;
    p.b_deblocking_filter = filter ? 1 : 0;
    p.b_annexb = 1;
    p.b_repeat_headers = 1;
    x264_param_apply_profile(&p, "high");
    x264_t* encoder = x264_encoder_open(&p);
    EXPECT_NE(encoder, nullptr);
    H264Decoder decoder;
    std::vector<std::uint8_t> nv12;
    for (int i = 0; i < 6 && encoder != nullptr; ++i) {
        fillPicture(i, nv12);
        x264_picture_t in, out;
        x264_picture_init(&in);
        in.img.i_csp = X264_CSP_NV12;
        in.img.i_plane = 2;
        in.img.plane[0] = nv12.data();
        in.img.i_stride[0] = kWidth;
        in.img.plane[1] = nv12.data() + kWidth * kHeight;
        in.img.i_stride[1] = kWidth;
        in.i_pts = i;
        x264_nal_t* nals = nullptr;
        int count = 0;
        const int size = x264_encoder_encode(encoder, &nals, &count, &in, &out);
        EXPECT_GT(size, 0);
        if (size > 0) {
            EXPECT_TRUE(decoder.decode(std::vector<std::uint8_t>(nals[0].p_payload, nals[0].p_payload + size)));
        }
    }
    if (encoder != nullptr) x264_encoder_close(encoder);
    decoder.finish();
    return decoder.pictures();
}

bool samePictures(const std::vector<DecodedPicture>& a, const std::vector<DecodedPicture>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].luma != b[i].luma || a[i].chromaU != b[i].chromaU || a[i].chromaV != b[i].chromaV) return false;
    return true;
}

TEST(EncoderDeblocking, AtTheLineTheFilterChangesNoSampleAndOneAboveItDoes) {
    const int line = highestUnfilteredQuantiser(0, 0, 0);
    for (int qp : {line - 4, line}) {
        SCOPED_TRACE(qp);
        const auto on = codeAt(qp, true);
        ASSERT_EQ(on.size(), 6u);
        EXPECT_TRUE(samePictures(on, codeAt(qp, false)));
    }
    const auto on = codeAt(line + 1, true);
    ASSERT_EQ(on.size(), 6u);
    EXPECT_FALSE(samePictures(on, codeAt(line + 1, false)));
}

TEST(EncoderDeblocking, QualityModeFiltersOnlyAboveTheLine) {
    struct Case {
        const char* name;
        int speed;  // AVEncCommonQualityVsSpeed, -1 not set
        bool bitrateMode;
        UINT32 quality;
        bool filtered;
    };
    const Case cases[] = {
        {"ultrafast never filters", -1, false, 40, false},
        {"superfast at the default quality codes at 15", 20, false, 85, false},
        {"superfast at quality 60 codes at 23", 20, false, 60, true},
        {"medium at the finest quality", 100, false, 100, false},
        {"the bit-rate modes keep the preset's filter", 20, true, 85, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::mf::EncoderSettings s;
        s.width = kWidth;
        s.height = kHeight;
        s.fpsNumerator = 60;
        s.lowLatency = true;
        s.qualityVsSpeed = c.speed;
        s.quality = c.quality;
        if (c.bitrateMode) {
            s.rateControl = eAVEncCommonRateControlMode_CBR;
            s.meanBitrate = 4'000'000;
        }
        x264_param_t p;
        ASSERT_EQ(platform::mf::x264ParamsFor(s, p), S_OK);
        EXPECT_EQ(p.b_deblocking_filter != 0, c.filtered);
        EXPECT_EQ(platform::mf::x264PresetFilters(s), c.speed >= 17);
    }
}

}  // namespace
