// bench_encoder_marks: what telling x264 which macroblocks did not change
// saves, and what it costs in quality. Three scenes at 1080p and 2160p: the
// desktop (a window dragged over a page that is typed into: most of the
// picture still), the same desktop standing still but for a blinking caret
// (one macroblock changes: what a picture costs x264 at the least), and a
// scene whose whole screen changes every picture. Each is encoded with the
// program's x264 parameters (ultrafast, low latency, slice threads, quality
// 85), with the marks and without, the marks taken as the x264 transforms
// take them (the compare with the previous picture counts in the time). Per
// picture: wall time of the encode call, CPU of the process during it, bit
// rate at 60 pictures/s, and the luma PSNR that x264 reports for its
// reconstruction (what a decoder shows) against the input, mean and lowest.
//
//   bench_encoder_marks [--pictures N] [--cpus C] [--threads T]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cpu_pinning.h"
#include "desktop_scene.h"
#include "platform/linux/encoders/constant_macroblocks.h"
#include "program_settings.h"
#include "x264_pass.h"

namespace {

// One pass with the marks or without; with them, how many macroblocks were
// marked over the pass goes to `constant`.
bool encodeWithMarks(platform::mf::EncoderSettings settings, bool marks, bool psnr,
                     const std::vector<std::vector<std::uint8_t>>& scene, X264Pass& pass, std::size_t& constant) {
    settings.markConstantMacroblocks = marks;
    if (!marks) return encodeAll(settings, psnr, scene, pass);
    const std::size_t w = settings.width;
    const std::size_t count = platform::mf::ConstantMacroblocks::macroblocks(settings.width, settings.height);
    platform::mf::ConstantMacroblocks marker;
    return encodeAll(settings, psnr, scene, pass, [&](x264_picture_t& in) {
        auto* flags = static_cast<std::uint8_t*>(std::malloc(count));
        const platform::mf::Nv12Picture view{in.img.plane[0], w, in.img.plane[1], w};
        const std::size_t marked = marker.mark(view, settings.width, settings.height, X264_MBINFO_CONSTANT, flags);
        constant += marked;
        // As the x264 engine does: a mostly moving picture goes without.
        if (platform::mf::ConstantMacroblocks::worthMarking(marked, count)) {
            in.prop.mb_info = flags;
            in.prop.mb_info_free = std::free;
        } else {
            std::free(flags);
        }
    });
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
    const Scene scenes[] = {{"desktop", desktopScene}, {"caret", caretScene}, {"whole", wholeScreenScene}};
    const int heights[] = {1080, 2160};
    std::printf("%d pictures, quality 85 (QP 15), ultrafast, low latency, %s threads\n", pictures,
                threads == 0 ? "automatic" : std::to_string(threads).c_str());
    std::printf("%-8s %5s %-6s %9s %9s %10s %9s %9s %9s\n", "scene", "size", "marks", "wall med", "cpu/pic",
                "Mbit/s@60", "PSNR-Y", "min PSNR", "constant");
    for (const Scene& sc : scenes) {
        for (int height : heights) {
            const int width = height * 16 / 9;
            std::vector<std::vector<std::uint8_t>> scene;
            for (int i = 0; i < pictures; ++i) scene.push_back(sc.make(width, height, i));
            platform::mf::EncoderSettings settings = programSettings(threads, -1);
            settings.width = static_cast<UINT32>(width);
            settings.height = static_cast<UINT32>(height);
            for (bool marks : {false, true}) {
                X264Pass timing, quality;
                std::size_t marked = 0, markedAgain = 0;  // the same pictures, so the same count
                if (!encodeWithMarks(settings, marks, false, scene, timing, marked) ||
                    !encodeWithMarks(settings, marks, true, scene, quality, markedAgain)) {
                    std::fprintf(stderr, "encoding failed\n");
                    return 1;
                }
                const double mbits = static_cast<double>(quality.bytes) * 8.0 * 60 / quality.pictures / 1e6;
                const double constant = 100.0 * static_cast<double>(marked) /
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
