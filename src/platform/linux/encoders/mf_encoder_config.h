// The Media Foundation side of configuring an H.264 encoder transform: the
// output and input media types with their checks, the ICodecAPI properties,
// and the stream descriptions. The transforms share it; what the values
// mean to each library is documented with its engine.
#pragma once

#include <mutex>
#include <vector>

#include "platform/linux/encoders/encoder_engine.h"
#include "platform/linux/mf/mf_attributes.h"

namespace platform::mf {

constexpr DWORD MFT_SET_TYPE_TEST_ONLY = 0x1;

class EncoderConfig {
public:
    // Output type: video, H.264, a non-zero even frame size up to 16384,
    // a frame rate, progressive, a profile of 66, 77 or 100 (absent: High).
    // Anything else is MF_E_INVALIDMEDIATYPE. A null type clears both types.
    HRESULT setOutputType(IMFMediaType* type, DWORD flags);
    // Input type: needs the output type first (MF_E_TRANSFORM_TYPE_NOT_SET);
    // video, NV12, with the output type's frame size and rate
    // (MF_E_INVALIDMEDIATYPE otherwise).
    HRESULT setInputType(IMFMediaType* type, DWORD flags);
    // Copies of the current types; the output type carries the parameter
    // sets in MF_MT_MPEG_SEQUENCE_HEADER when `parameterSets` has any.
    HRESULT outputCurrentType(const std::vector<std::uint8_t>& parameterSets, IMFMediaType** type) const;
    HRESULT inputCurrentType(IMFMediaType** type) const;
    HRESULT inputStreamInfo(MFT_INPUT_STREAM_INFO* info) const;
    HRESULT outputStreamInfo(DWORD extraFlags, MFT_OUTPUT_STREAM_INFO* info) const;

    HRESULT isSupported(const GUID* api) const;
    HRESULT getValue(const GUID* api, VARIANT* value) const;
    HRESULT setValue(const GUID* api, const VARIANT* value);

    bool hasOutputType() const;
    bool hasInputType() const;
    UINT32 width() const;
    UINT32 height() const;
    // The settings to open an engine with; `lowLatencyAttribute` is the
    // transform's MF_LOW_LATENCY.
    EncoderSettings settings(bool lowLatencyAttribute) const;
    void setThreads(int threads);

private:
    mutable std::mutex lock_;
    EncoderSettings settings_;
    bool lowLatencyProperty_ = false;
    AttributeMap output_;
    AttributeMap input_;
    bool hasOutput_ = false;
    bool hasInput_ = false;
};

// The NV12 planes of an input sample, readable until destruction. Reads
// our surface buffers straight from the texture and our memory buffers in
// place; other buffers through Lock.
class InputPicture {
public:
    InputPicture() = default;
    InputPicture(const InputPicture&) = delete;
    InputPicture& operator=(const InputPicture&) = delete;
    ~InputPicture();
    // E_INVALIDARG for a sample without a buffer, a buffer shorter than
    // w*h*3/2 bytes, or a texture of another size or format.
    HRESULT open(IMFSample* sample, UINT32 width, UINT32 height);
    const Nv12Picture& picture() const { return picture_; }
    LONGLONG time() const { return time_; }
    LONGLONG duration() const { return duration_; }

private:
    IMFMediaBuffer* buffer_ = nullptr;
    bool locked_ = false;
    Nv12Picture picture_;
    LONGLONG time_ = 0;
    LONGLONG duration_ = 0;
};

// Writes one encoded picture into a caller's output sample: its first
// buffer (MF_E_BUFFERTOOSMALL when it cannot hold the picture), time,
// duration and MFSampleExtension_CleanPoint.
HRESULT writeOutputSample(const EncodedPicture& picture, IMFSample* sample);
// A new sample holding the picture, for transforms that provide samples.
HRESULT makeOutputSample(const EncodedPicture& picture, IMFSample** sample);

}  // namespace platform::mf
