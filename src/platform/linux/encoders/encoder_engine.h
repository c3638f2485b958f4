// What an H.264 encoder library does for the encoder transforms: open with a
// configuration gathered from the media types and ICodecAPI, encode NV12
// pictures into Annex-B, and give out what it holds. The transforms do the
// Media Foundation side (types, samples, events); each engine maps the
// settings onto its library and documents how, next to its code.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/mfobjects.h"

namespace platform::d3d {
class Texture;
}

namespace platform::mf {

// The configuration as Media Foundation expresses it. Defaults are what an
// encoder is left with when the caller does not set a value.
struct EncoderSettings {
    // From the output type.
    UINT32 width = 0;
    UINT32 height = 0;
    UINT32 fpsNumerator = 0;
    UINT32 fpsDenominator = 1;
    UINT32 profile = eAVEncH264VProfile_High;  // MF_MT_MPEG2_PROFILE
    UINT32 averageBitrate = 0;                 // MF_MT_AVG_BITRATE, bit/s
    // VUI colour description, as H.264 numbers it (1 = BT.709, 2 = unspecified).
    int colourPrimaries = 1;
    int transfer = 1;
    int matrix = 1;
    bool fullRange = false;

    // From MF_LOW_LATENCY and ICodecAPI.
    bool lowLatency = false;
    bool realTime = false;
    UINT32 rateControl = eAVEncCommonRateControlMode_Quality;
    UINT32 quality = 85;      // CODECAPI_AVEncCommonQuality, 0..100
    int qualityVsSpeed = -1;  // CODECAPI_AVEncCommonQualityVsSpeed, 0..100; -1: not set
    UINT32 gop = 0;           // CODECAPI_AVEncMPVGOPSize; 0: the encoder's own
    UINT32 meanBitrate = 0;   // bit/s; 0: MF_MT_AVG_BITRATE
    UINT32 maxBitrate = 0;    // bit/s; 0: none given

    // Encoder threads; 0 lets the library decide from the CPUs it may use.
    int threads = 0;
    // The library is told which macroblocks did not change since the
    // previous picture, where it can take that (x264), so that it codes
    // them as skipped without analysing them. Off only for comparisons.
    bool markConstantMacroblocks = true;

    bool operator==(const EncoderSettings&) const = default;
};

// One NV12 picture in place: luma rows and interleaved chroma rows.
struct Nv12Picture {
    const std::uint8_t* luma = nullptr;
    std::size_t lumaPitch = 0;
    const std::uint8_t* chroma = nullptr;
    std::size_t chromaPitch = 0;
    // The layer's texture the planes are read from, when they are: its
    // record of the areas written into it lets an engine look only at those
    // areas for what changed since the previous picture.
    const d3d::Texture* texture = nullptr;
};

struct EncodedPicture {
    std::vector<std::uint8_t> bytes;  // Annex-B NAL units of one picture
    bool idr = false;
    LONGLONG time = 0;
    LONGLONG duration = 0;
};

class EncoderEngine {
public:
    virtual ~EncoderEngine() = default;
    // Opens (or opens again) for `settings`; a failure status when the
    // library refuses them.
    virtual HRESULT open(const EncoderSettings& settings) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // SPS and PPS as Annex-B NAL units, valid once open.
    virtual const std::vector<std::uint8_t>& parameterSets() const = 0;
    // Encodes one picture; appends the pictures that come out (none while
    // the library holds pictures back).
    virtual HRESULT encode(const Nv12Picture& picture, LONGLONG time, LONGLONG duration,
                           std::deque<EncodedPicture>& out) = 0;
    // Appends every picture the library still holds; encoding may go on
    // afterwards.
    virtual HRESULT flush(std::deque<EncodedPicture>& out) = 0;
};

std::unique_ptr<EncoderEngine> makeX264Engine();
std::unique_ptr<EncoderEngine> makeOpenH264Engine();

// Appends the Annex-B NAL units of `data` to `out`, leaving out SPS and PPS
// units (types 7 and 8) when `dropParameterSets`, and keeping only them when
// `onlyParameterSets`.
void appendNalUnits(const std::uint8_t* data, std::size_t size, bool dropParameterSets, bool onlyParameterSets,
                    std::vector<std::uint8_t>& out);

}  // namespace platform::mf
