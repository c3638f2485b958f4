// bench_encoder_presets: which x264 preset and slice-thread count suit a
// live desktop stream at the program's default quality 85. For each preset
// the x264 transforms can be set to, and each thread count, the 1080p
// desktop scene is encoded with the transforms' own parameters (low
// latency: slice threads, no look-ahead) and x264 called directly, and the
// table gives per picture: wall time of the encode call (the latency the
// encoder adds), CPU time of the whole process during it (x264's threads
// included), and the bit rate at 60 pictures/s and the luma PSNR that
// x264 reports for its own reconstruction (what a decoder shows).
//
// Timing and quality come from separate passes over the same pictures:
// PSNR costs x264 time of its own, and slice threads give the same stream
// whatever the timing, so the two passes code identical pictures.
//
//   bench_encoder_presets [--pictures N] [--rounds R] [--cpus C] [--threads 1,2,4]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cpu_pinning.h"
#include "desktop_scene.h"
#include "program_settings.h"
#include "x264_pass.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kFps = 60;

struct Preset {
    const char* name;
    int qualityVsSpeed;  // the value that selects it (see x264_engine.cpp)
};
const Preset kPresets[] = {{"ultrafast", 0}, {"superfast", 25}, {"veryfast", 40}};

std::vector<int> parseList(const char* text) {
    std::vector<int> values;
    for (const char* c = text; *c != '\0';) {
        values.push_back(std::atoi(c));
        const char* comma = std::strchr(c, ',');
        if (comma == nullptr) break;
        c = comma + 1;
    }
    return values;
}

}  // namespace

int main(int argc, char** argv) {
    int pictures = 240, rounds = 3, cpus = 8;
    std::vector<int> threadCounts = {1, 2, 3, 4, 6, 8};
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--pictures") == 0) pictures = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--cpus") == 0) cpus = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--threads") == 0) threadCounts = parseList(argv[i + 1]);
    }
    pinToIdlestCpus(cpus);
    std::vector<std::vector<std::uint8_t>> scene;
    for (int i = 0; i < pictures; ++i) scene.push_back(desktopScene(kWidth, kHeight, i));

    std::printf(
        "1920x1080 desktop scene, %d pictures, quality 85 (QP 15), GOP 240, low latency; "
        "timing: median of %d rounds\n",
        pictures, rounds);
    std::printf("%-10s %7s %9s %9s %9s %10s %9s %9s\n", "preset", "threads", "wall med", "wall p90", "cpu/pic",
                "Mbit/s@60", "PSNR-Y", "min PSNR");
    for (const Preset& preset : kPresets) {
        for (int threads : threadCounts) {
            const platform::mf::EncoderSettings settings = programSettings(threads, preset.qualityVsSpeed);
            std::vector<double> wallMedians, wallP90s, cpuMedians;
            for (int round = 0; round < rounds; ++round) {
                X264Pass timing;
                if (!encodeAll(settings, false, scene, timing)) {
                    std::fprintf(stderr, "%s with %d threads failed\n", preset.name, threads);
                    return 1;
                }
                wallMedians.push_back(median(timing.wallMs));
                wallP90s.push_back(percentile(timing.wallMs, 0.9));
                cpuMedians.push_back(median(timing.cpuMs));
            }
            X264Pass quality;
            if (!encodeAll(settings, true, scene, quality)) return 1;
            const double mbits = static_cast<double>(quality.bytes) * 8.0 * kFps / quality.pictures / 1e6;
            std::printf("%-10s %7d %7.2fms %7.2fms %7.2fms %10.2f %7.2fdB %7.2fdB\n", preset.name, threads,
                        median(wallMedians), median(wallP90s), median(cpuMedians), mbits,
                        quality.psnrSum / quality.pictures, quality.psnrMin);
            std::fflush(stdout);
        }
    }
    return 0;
}
