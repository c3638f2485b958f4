#include "x264_pass.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>

namespace {

double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

}  // namespace

bool encodeAll(const platform::mf::EncoderSettings& settings, bool psnr,
               const std::vector<std::vector<std::uint8_t>>& scene, X264Pass& pass,
               const std::function<void(x264_picture_t&)>& prepare) {
    x264_param_t p;
    if (FAILED(platform::mf::x264ParamsFor(settings, p))) return false;
    p.analyse.b_psnr = psnr ? 1 : 0;
    // x264 computes PSNR only when it may log; its log goes nowhere here.
    if (psnr) {
        p.i_log_level = X264_LOG_INFO;
        p.pf_log = [](void*, int, const char*, va_list) {};
    }
    x264_t* encoder = x264_encoder_open(&p);
    if (encoder == nullptr) return false;
    const int w = static_cast<int>(settings.width), h = static_cast<int>(settings.height);
    for (std::size_t i = 0; i < scene.size(); ++i) {
        x264_picture_t in, out;
        x264_picture_init(&in);
        in.img.i_csp = X264_CSP_NV12;
        in.img.i_plane = 2;
        in.img.plane[0] = const_cast<std::uint8_t*>(scene[i].data());
        in.img.i_stride[0] = w;
        in.img.plane[1] = const_cast<std::uint8_t*>(scene[i].data()) + static_cast<std::size_t>(w) * h;
        in.img.i_stride[1] = w;
        in.i_pts = static_cast<int64_t>(i);
        x264_nal_t* nals = nullptr;
        int count = 0;
        const double cpu0 = cpuMs();
        const auto t0 = std::chrono::steady_clock::now();
        if (prepare) prepare(in);
        int size = x264_encoder_encode(encoder, &nals, &count, &in, &out);
        pass.wallMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        pass.cpuMs.push_back(cpuMs() - cpu0);
        if (size <= 0) {
            x264_encoder_close(encoder);
            return false;
        }
        pass.bytes += static_cast<std::size_t>(size);
        ++pass.pictures;
        if (psnr) {
            pass.psnrSum += out.prop.f_psnr[0];
            pass.psnrMin = std::min(pass.psnrMin, out.prop.f_psnr[0]);
        }
    }
    x264_encoder_close(encoder);
    return true;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}
