// bench_encoder_marks: what telling x264 which macroblocks did not change
// saves, and what it costs in quality. The 1080p and 2160p desktop scene
// (a window dragged over a page that is typed into: most of the picture
// still) and a scene whose whole screen changes every picture are encoded
// with the program's x264 parameters (ultrafast, low latency, slice
// threads, quality 85), with the marks and without, the marks taken as the
// x264 transforms take them (the compare with the previous picture counts
// in the time). Per picture: wall time of the encode call, CPU of the
// process during it, bit rate at 60 pictures/s, and the luma PSNR that x264
// reports for its reconstruction (what a decoder shows) against the input,
// mean and lowest.
//
//   bench_encoder_marks [--pictures N] [--cpus C] [--threads T]
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cpu_pinning.h"
#include "desktop_scene.h"
#include "platform/linux/encoders/constant_macroblocks.h"
#include "platform/linux/encoders/x264_params.h"
#include "program_settings.h"

namespace {

using Clock = std::chrono::steady_clock;

double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Pass {
    std::vector<double> wallMs, cpuMs;
    std::size_t bytes = 0;
    double psnrSum = 0, psnrMin = 1e9;
    int pictures = 0;
    std::size_t constant = 0;  // macroblocks marked
};

bool encodeAll(platform::mf::EncoderSettings settings, bool marks, bool psnr,
               const std::vector<std::vector<std::uint8_t>>& scene, Pass& pass) {
    settings.markConstantMacroblocks = marks;
    x264_param_t p;
    if (FAILED(platform::mf::x264ParamsFor(settings, p))) return false;
    p.analyse.b_psnr = psnr ? 1 : 0;
    if (psnr) {
        p.i_log_level = X264_LOG_INFO;
        p.pf_log = [](void*, int, const char*, va_list) {};
    }
    x264_t* encoder = x264_encoder_open(&p);
    if (encoder == nullptr) return false;
    const int w = static_cast<int>(settings.width), h = static_cast<int>(settings.height);
    platform::mf::ConstantMacroblocks marker;
    const std::size_t count = platform::mf::ConstantMacroblocks::macroblocks(settings.width, settings.height);
    for (std::size_t i = 0; i < scene.size(); ++i) {
        const double cpu0 = cpuMs();
        const auto t0 = Clock::now();
        x264_picture_t in, out;
        x264_picture_init(&in);
        in.img.i_csp = X264_CSP_NV12;
        in.img.i_plane = 2;
        in.img.plane[0] = const_cast<std::uint8_t*>(scene[i].data());
        in.img.i_stride[0] = w;
        in.img.plane[1] = const_cast<std::uint8_t*>(scene[i].data()) + static_cast<std::size_t>(w) * h;
        in.img.i_stride[1] = w;
        in.i_pts = static_cast<int64_t>(i);
        if (marks) {
            auto* flags = static_cast<std::uint8_t*>(std::malloc(count));
            const platform::mf::Nv12Picture view{in.img.plane[0], static_cast<std::size_t>(w), in.img.plane[1],
                                                 static_cast<std::size_t>(w)};
            const std::size_t constant =
                marker.mark(view, settings.width, settings.height, X264_MBINFO_CONSTANT, flags);
            pass.constant += constant;
            // As the x264 engine does: a mostly moving picture goes without.
            if (platform::mf::ConstantMacroblocks::worthMarking(constant, count)) {
                in.prop.mb_info = flags;
                in.prop.mb_info_free = std::free;
            } else {
                std::free(flags);
            }
        }
        x264_nal_t* nals = nullptr;
        int nalCount = 0;
        int size = x264_encoder_encode(encoder, &nals, &nalCount, &in, &out);
        pass.wallMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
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

}  // namespace

int main(int argc, char** argv) {
    int pictures = 240, cpus = 4, threads = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--pictures") == 0) pictures = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--cpus") == 0) cpus = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--threads") == 0) threads = std::atoi(argv[i + 1]);
    }
    pinToIdlestCpus(cpus);
    struct Scene {
        const char* name;
        std::vector<std::uint8_t> (*make)(int, int, int);
    };
    const Scene scenes[] = {{"desktop", desktopScene}, {"whole", wholeScreenScene}};
    const int heights[] = {1080, 2160};
    std::printf("%d pictures, quality 85 (CRF 18), ultrafast, low latency, %s threads\n", pictures,
                threads == 0 ? "automatic" : std::to_string(threads).c_str());
    std::printf("%-8s %5s %-6s %9s %9s %10s %9s %9s %9s\n", "scene", "size", "marks", "wall med", "cpu/pic", "Mbit/s@60",
                "PSNR-Y", "min PSNR", "constant");
    for (const Scene& sc : scenes) {
        for (int height : heights) {
            const int width = height * 16 / 9;
            std::vector<std::vector<std::uint8_t>> scene;
            for (int i = 0; i < pictures; ++i) scene.push_back(sc.make(width, height, i));
            platform::mf::EncoderSettings settings = programSettings(threads, -1);
            settings.width = static_cast<UINT32>(width);
            settings.height = static_cast<UINT32>(height);
            for (bool marks : {false, true}) {
                Pass timing, quality;
                if (!encodeAll(settings, marks, false, scene, timing) || !encodeAll(settings, marks, true, scene, quality)) {
                    std::fprintf(stderr, "encoding failed\n");
                    return 1;
                }
                const double mbits = static_cast<double>(quality.bytes) * 8.0 * 60 / quality.pictures / 1e6;
                const double constant = 100.0 * static_cast<double>(timing.constant) /
                                        (static_cast<double>(timing.pictures) *
                                         static_cast<double>(platform::mf::ConstantMacroblocks::macroblocks(
                                             settings.width, settings.height)));
                std::printf("%-8s %5d %-6s %7.2fms %7.2fms %10.2f %7.2fdB %7.2fdB %8.1f%%\n", sc.name, height,
                            marks ? "on" : "off", median(timing.wallMs), median(timing.cpuMs), mbits,
                            quality.psnrSum / quality.pictures, quality.psnrMin, constant);
                std::fflush(stdout);
            }
        }
    }
    return 0;
}
