// bench_encoder: how long a 1080p desktop picture takes through the x264
// encoder transforms at the program's default settings, on two cores, and
// how much of that is the transform's own work rather than x264's.
//
// The process is pinned to two CPUs (the idlest two) and x264 runs two
// threads, as on a two-core machine. Four encoders take the same pictures
// in turn, picture by picture, so that all see the same conditions: x264
// called directly with the transforms' own parameters, the synchronous
// transform fed memory buffers (the readback path) and fed surface buffers
// (the zero-copy path), and the asynchronous transform.
// The transforms' time is ProcessInput plus ProcessOutput into an output
// sample made beforehand, as the program makes it; the asynchronous
// transform's is the time from ProcessInput to its output event.
//
//   bench_encoder [--pictures N] [--rounds R] [--threads T] [--speed S]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "app/com_ptr.h"
#include "cpu_pinning.h"
#include "desktop_scene.h"
#include "program_settings.h"
#include "platform/linux/encoders/encoder_transforms.h"
#include "platform/linux/d3d/texture.h"
#include "platform/linux/encoders/x264_params.h"
#include "platform/mfobjects.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 1920, kHeight = 1080, kFps = 60;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Figures {
    std::vector<double> ms;
    double median() {
        std::sort(ms.begin(), ms.end());
        return ms.empty() ? 0 : ms[ms.size() / 2];
    }
    double percentile(double p) {
        std::sort(ms.begin(), ms.end());
        return ms.empty() ? 0 : ms[std::min(ms.size() - 1, static_cast<std::size_t>(p * ms.size()))];
    }
    double total() const {
        double t = 0;
        for (double v : ms) t += v;
        return t;
    }
};

int gSpeed = -1;  // --speed: a quality-versus-speed value, as --speed gives the program

HRESULT setUi4(ICodecAPI* api, const GUID& property, UINT32 value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_UI4;
    v.ulVal = value;
    return api->SetValue(&property, &v);
}

// The program's configuration steps, with the program's default values.
bool configure(IMFTransform* t) {
    CP<IMFAttributes> attributes;
    t->GetAttributes(attributes.put());
    UINT32 async = 0;
    attributes->GetUINT32(MF_TRANSFORM_ASYNC, &async);
    if (async != 0) attributes->SetUINT32(MF_TRANSFORM_ASYNC_UNLOCK, 1);
    attributes->SetUINT32(MF_LOW_LATENCY, 1);
    CP<IMFMediaType> out, in;
    MFCreateMediaType(out.put());
    out->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    out->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_H264);
    out->SetUINT32(MF_MT_AVG_BITRATE, 25000 * 1000);
    out->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive);
    MFSetAttributeSize(out.get(), MF_MT_FRAME_SIZE, kWidth, kHeight);
    MFSetAttributeRatio(out.get(), MF_MT_FRAME_RATE, kFps, 1);
    MFSetAttributeRatio(out.get(), MF_MT_PIXEL_ASPECT_RATIO, 1, 1);
    out->SetUINT32(MF_MT_MPEG2_PROFILE, eAVEncH264VProfile_High);
    out->SetUINT32(MF_MT_VIDEO_PRIMARIES, MFVideoPrimaries_BT709);
    out->SetUINT32(MF_MT_TRANSFER_FUNCTION, MFVideoTransFunc_709);
    out->SetUINT32(MF_MT_YUV_MATRIX, MFVideoTransferMatrix_BT709);
    out->SetUINT32(MF_MT_VIDEO_NOMINAL_RANGE, MFNominalRange_16_235);
    if (FAILED(t->SetOutputType(0, out.get(), 0))) return false;
    CP<ICodecAPI> api;
    t->QueryInterface(IID_ICodecAPI, api.putVoid());
    VARIANT on;
    VariantInit(&on);
    on.vt = VT_BOOL;
    on.boolVal = VARIANT_TRUE;
    api->SetValue(&CODECAPI_AVLowLatencyMode, &on);
    api->SetValue(&CODECAPI_AVEncCommonRealTime, &on);
    setUi4(api.get(), CODECAPI_AVEncCommonRateControlMode, eAVEncCommonRateControlMode_Quality);
    setUi4(api.get(), CODECAPI_AVEncCommonQuality, 85);
    if (gSpeed >= 0) setUi4(api.get(), CODECAPI_AVEncCommonQualityVsSpeed, static_cast<UINT32>(gSpeed));
    setUi4(api.get(), CODECAPI_AVEncMPVGOPSize, 240);
    setUi4(api.get(), CODECAPI_AVEncMPVDefaultBPictureCount, 0);
    MFCreateMediaType(in.put());
    in->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    in->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_NV12);
    in->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive);
    MFSetAttributeSize(in.get(), MF_MT_FRAME_SIZE, kWidth, kHeight);
    MFSetAttributeRatio(in.get(), MF_MT_FRAME_RATE, kFps, 1);
    if (FAILED(t->SetInputType(0, in.get(), 0))) return false;
    t->ProcessMessage(MFT_MESSAGE_COMMAND_FLUSH, 0);
    t->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0);
    t->ProcessMessage(MFT_MESSAGE_NOTIFY_START_OF_STREAM, 0);
    return true;
}

CP<IMFSample> memorySample(const std::vector<std::uint8_t>& picture, int index) {
    CP<IMFMediaBuffer> buffer;
    MFCreateMemoryBuffer(static_cast<DWORD>(picture.size()), buffer.put());
    BYTE* data = nullptr;
    buffer->Lock(&data, nullptr, nullptr);
    std::memcpy(data, picture.data(), picture.size());
    buffer->Unlock();
    buffer->SetCurrentLength(static_cast<DWORD>(picture.size()));
    CP<IMFSample> sample;
    MFCreateSample(sample.put());
    sample->AddBuffer(buffer.get());
    sample->SetSampleTime(static_cast<LONGLONG>(index) * 10000000 / kFps);
    sample->SetSampleDuration(10000000 / kFps);
    return sample;
}

CP<ID3D11Texture2D> nv12Texture(const std::vector<std::uint8_t>& picture) {
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = kWidth;
    desc.Height = kHeight;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_NV12;
    desc.SampleDesc.Count = 1;
    CP<ID3D11Texture2D> texture;
    texture.attach(platform::d3d::Texture::create(desc, nullptr));
    auto* t = platform::d3d::textureFrom(texture.get());
    for (int y = 0; y < kHeight * 3 / 2; ++y) std::memcpy(t->writableRow(y), picture.data() + y * kWidth, kWidth);
    return texture;
}

CP<IMFSample> surfaceSample(ID3D11Texture2D* texture, int index) {
    CP<IMFMediaBuffer> buffer;
    MFCreateDXGISurfaceBuffer(IID_ID3D11Texture2D, texture, 0, FALSE, buffer.put());
    buffer->SetCurrentLength(kWidth * kHeight * 3 / 2);
    CP<IMFSample> sample;
    MFCreateSample(sample.put());
    sample->AddBuffer(buffer.get());
    sample->SetSampleTime(static_cast<LONGLONG>(index) * 10000000 / kFps);
    sample->SetSampleDuration(10000000 / kFps);
    return sample;
}

CP<IMFSample> outputSample() {
    CP<IMFMediaBuffer> buffer;
    MFCreateMemoryBuffer(kWidth * kHeight * 3 + 65536, buffer.put());
    CP<IMFSample> sample;
    MFCreateSample(sample.put());
    sample->AddBuffer(buffer.get());
    return sample;
}

// ProcessInput and ProcessOutput of one picture; false when no picture came.
bool throughTransform(IMFTransform* t, IMFSample* in, IMFSample* out, std::size_t* bytes) {
    if (FAILED(t->ProcessInput(0, in, 0))) return false;
    MFT_OUTPUT_DATA_BUFFER buffer{};
    buffer.pSample = out;
    DWORD status = 0;
    if (FAILED(t->ProcessOutput(0, 1, &buffer, &status))) return false;
    DWORD length = 0;
    out->GetTotalLength(&length);
    *bytes += length;
    return true;
}

// One picture through the asynchronous transform, as the program's pump
// sees it: wait for an input request, then time ProcessInput until the
// output event, and take the output.
bool inputAndEvent(IMFTransform* t, IMFMediaEventGenerator* events, IMFSample* in, int& credits, Figures& figures) {
    auto next = [&](MediaEventType* type) {
        CP<IMFMediaEvent> event;
        if (FAILED(events->GetEvent(0, event.put()))) return false;
        event->GetType(type);
        return true;
    };
    MediaEventType type = MEUnknown;
    while (credits == 0) {
        if (!next(&type)) return false;
        if (type == METransformNeedInput) ++credits;
    }
    auto t0 = Clock::now();
    if (FAILED(t->ProcessInput(0, in, 0))) return false;
    --credits;
    for (;;) {
        if (!next(&type)) return false;
        if (type == METransformNeedInput) ++credits;
        if (type == METransformHaveOutput) break;
    }
    figures.ms.push_back(msSince(t0));
    MFT_OUTPUT_DATA_BUFFER buffer{};
    DWORD status = 0;
    if (FAILED(t->ProcessOutput(0, 1, &buffer, &status))) return false;
    if (buffer.pSample != nullptr) buffer.pSample->Release();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int pictures = 240, rounds = 3, threads = 2;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--pictures") == 0) pictures = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--threads") == 0) threads = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--speed") == 0) gSpeed = std::atoi(argv[i + 1]);
    }
    pinToIdlestCpus(2);
    std::vector<std::vector<std::uint8_t>> scene;
    for (int i = 0; i < pictures; ++i) scene.push_back(desktopScene(kWidth, kHeight, i));

    Figures raw, memory, surface, async;
    std::size_t rawBytes = 0, memoryBytes = 0, surfaceBytes = 0;
    for (int round = 0; round < rounds; ++round) {
        x264_param_t p;
        platform::mf::x264ParamsFor(programSettings(threads, gSpeed), p);
        x264_t* direct = x264_encoder_open(&p);
        CP<IMFTransform> viaMemory, viaSurface, threaded;
        platform::mf::createX264Transform(threads, viaMemory.put());
        platform::mf::createX264Transform(threads, viaSurface.put());
        platform::mf::createAsyncX264Transform(threads, threaded.put());
        CP<IMFMediaEventGenerator> events;
        threaded->QueryInterface(IID_IMFMediaEventGenerator, events.putVoid());
        int credits = 0;
        if (direct == nullptr || !configure(viaMemory.get()) || !configure(viaSurface.get()) ||
            !configure(threaded.get()) || !events) {
            std::fprintf(stderr, "set-up failed\n");
            return 1;
        }
        for (int i = 0; i < pictures; ++i) {
            const std::vector<std::uint8_t>& picture = scene[static_cast<std::size_t>(i)];
            // The four take turns at going first, so that none is always
            // the one that meets the caches as the others left them.
            bool ok = true;
            for (int turn = 0; turn < 4; ++turn) {
                int which = (turn + i) % 4;
                if (which == 0) {
                    x264_picture_t in, out;
                    x264_picture_init(&in);
                    in.img.i_csp = X264_CSP_NV12;
                    in.img.i_plane = 2;
                    in.img.plane[0] = const_cast<std::uint8_t*>(picture.data());
                    in.img.i_stride[0] = kWidth;
                    in.img.plane[1] = const_cast<std::uint8_t*>(picture.data()) + kWidth * kHeight;
                    in.img.i_stride[1] = kWidth;
                    in.i_pts = i;
                    x264_nal_t* nals = nullptr;
                    int count = 0;
                    auto t0 = Clock::now();
                    int size = x264_encoder_encode(direct, &nals, &count, &in, &out);
                    raw.ms.push_back(msSince(t0));
                    rawBytes += size > 0 ? static_cast<std::size_t>(size) : 0;
                } else if (which == 1) {
                    CP<IMFSample> memoryIn = memorySample(picture, i), memoryOut = outputSample();
                    auto t0 = Clock::now();
                    ok = throughTransform(viaMemory.get(), memoryIn.get(), memoryOut.get(), &memoryBytes) && ok;
                    memory.ms.push_back(msSince(t0));
                } else if (which == 3) {
                    CP<IMFSample> in = memorySample(picture, i);
                    ok = inputAndEvent(threaded.get(), events.get(), in.get(), credits, async) && ok;
                } else {
                    CP<ID3D11Texture2D> texture = nv12Texture(picture);
                    CP<IMFSample> surfaceIn = surfaceSample(texture.get(), i), surfaceOut = outputSample();
                    auto t0 = Clock::now();
                    ok = throughTransform(viaSurface.get(), surfaceIn.get(), surfaceOut.get(), &surfaceBytes) && ok;
                    surface.ms.push_back(msSince(t0));
                }
            }
            if (!ok) {
                std::fprintf(stderr, "picture %d did not come out\n", i);
                return 1;
            }
        }
        x264_encoder_close(direct);
    }

    const double rawMedian = raw.median(), memoryMedian = memory.median(), surfaceMedian = surface.median();
    std::printf("1920x1080 desktop, %d pictures x %d rounds, x264 threads %d, quality 85, GOP 240, speed %d\n",
                pictures, rounds, threads, gSpeed);
    std::printf("%-36s %8s %8s %8s %10s\n", "", "median", "p90", "max", "kB/picture");
    auto row = [&](const char* name, Figures& f, std::size_t bytes) {
        std::printf("%-36s %6.2fms %6.2fms %6.2fms %10.1f\n", name, f.median(), f.percentile(0.9), f.percentile(1.0),
                    bytes == 0 ? 0.0 : bytes / 1024.0 / static_cast<double>(f.ms.size()));
    };
    row("x264 called directly", raw, rawBytes);
    row("x264 transform, memory buffers", memory, memoryBytes);
    row("x264 transform, surface buffers", surface, surfaceBytes);
    row("async x264 transform, input to event", async, 0);
    std::printf("transform overhead over x264 (median): memory %+.1f%%, surface %+.1f%%\n",
                100.0 * (memoryMedian - rawMedian) / rawMedian, 100.0 * (surfaceMedian - rawMedian) / rawMedian);
    std::printf("transform overhead over x264 (total):  memory %+.1f%%, surface %+.1f%%\n",
                100.0 * (memory.total() - raw.total()) / raw.total(),
                100.0 * (surface.total() - raw.total()) / raw.total());
    return 0;
}
