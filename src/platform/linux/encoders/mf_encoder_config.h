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

}  // namespace platform::mf
