// The samples of an H.264 encoder transform: the NV12 picture read out of an
// input sample, and the encoded picture written into an output sample. The
// transforms share them.
#pragma once

#include "platform/linux/encoders/encoder_engine.h"

namespace platform::mf {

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
