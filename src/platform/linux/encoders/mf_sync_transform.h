// The synchronous encoder transform: each accepted picture is encoded in
// ProcessInput, and ProcessOutput gives out the encoded pictures one at a
// time, into the caller's own sample.
#pragma once

#include <deque>

#include "platform/linux/encoders/mf_encoder_transform.h"

namespace platform::mf {

class SyncEncoderTransform final : public EncoderTransformBase<> {
public:
    explicit SyncEncoderTransform(std::unique_ptr<EncoderEngine> engine);

    HRESULT ProcessMessage(MFT_MESSAGE_TYPE message, ULONG_PTR param) override;
    HRESULT ProcessInput(DWORD stream, IMFSample* sample, DWORD flags) override;
    HRESULT ProcessOutput(DWORD flags, DWORD bufferCount, MFT_OUTPUT_DATA_BUFFER* buffers, DWORD* status) override;

private:
    // Encoded pictures not yet given out. More than this and the transform
    // takes no input until the caller collects output, as a transform's
    // output queue would.
    static constexpr std::size_t kMaxReady = 8;
    std::deque<EncodedPicture> ready_;
};

}  // namespace platform::mf
