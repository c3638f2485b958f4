#include "platform/linux/encoders/mf_sync_transform.h"

namespace platform::mf {

SyncEncoderTransform::SyncEncoderTransform(std::unique_ptr<EncoderEngine> engine)
    : EncoderTransformBase<>(std::move(engine)) {}

HRESULT SyncEncoderTransform::ProcessMessage(MFT_MESSAGE_TYPE message, ULONG_PTR param) {
    if (HRESULT hr = faults::hit("IMFTransform::ProcessMessage")) return hr;
    std::lock_guard<std::mutex> hold(engineLock_);
    switch (message) {
        case MFT_MESSAGE_COMMAND_FLUSH:
            // Pictures the library holds are dropped with the queue: closing
            // it does that, and the next picture opens it again.
            ready_.clear();
            engine_->close();
            return S_OK;
        case MFT_MESSAGE_COMMAND_DRAIN:
            if (!engine_->isOpen()) return S_OK;
            return engine_->flush(ready_);
        case MFT_MESSAGE_SET_D3D_MANAGER: return setDeviceManager(param);
        case MFT_MESSAGE_NOTIFY_BEGIN_STREAMING:
        case MFT_MESSAGE_NOTIFY_START_OF_STREAM: return config_.hasOutputType() ? ensureOpenLocked() : S_OK;
        default: return S_OK;
    }
}

HRESULT SyncEncoderTransform::ProcessInput(DWORD stream, IMFSample* sample, DWORD) {
    if (HRESULT hr = faults::hit("IMFTransform::ProcessInput")) return hr;
    if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (sample == nullptr) return E_POINTER;
    if (!config_.hasInputType()) return MF_E_TRANSFORM_TYPE_NOT_SET;
    std::lock_guard<std::mutex> hold(engineLock_);
    if (ready_.size() >= kMaxReady) return MF_E_NOTACCEPTING;
    if (HRESULT hr = ensureOpenLocked(); FAILED(hr)) return hr;
    InputPicture input;
    if (HRESULT hr = input.open(sample, config_.width(), config_.height()); FAILED(hr)) return hr;
    return engine_->encode(input.picture(), input.time(), input.duration(), ready_);
}

HRESULT SyncEncoderTransform::ProcessOutput(DWORD, DWORD bufferCount, MFT_OUTPUT_DATA_BUFFER* buffers, DWORD* status) {
    if (HRESULT hr = faults::hit("IMFTransform::ProcessOutput")) return hr;
    if (buffers == nullptr || status == nullptr) return E_POINTER;
    if (bufferCount != 1) return E_INVALIDARG;
    *status = 0;
    buffers[0].dwStatus = 0;
    if (buffers[0].dwStreamID != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (!config_.hasInputType()) return MF_E_TRANSFORM_TYPE_NOT_SET;
    std::lock_guard<std::mutex> hold(engineLock_);
    if (ready_.empty()) return MF_E_TRANSFORM_NEED_MORE_INPUT;
    // The transform does not provide samples (its stream flags say so).
    if (buffers[0].pSample == nullptr) return E_INVALIDARG;
    HRESULT hr = writeOutputSample(ready_.front(), buffers[0].pSample);
    if (SUCCEEDED(hr)) ready_.pop_front();
    return hr;
}

}  // namespace platform::mf
