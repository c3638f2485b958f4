#include "platform/linux/encoders/async_encoder_transform.h"

#include <mutex>

#include "platform/linux/mf/mf_journal.h"

namespace platform::mf {

namespace {

std::mutex settingsLock;
AsyncTransformSettings settings;

AsyncTransformSettings currentSettings() {
    std::lock_guard<std::mutex> hold(settingsLock);
    return settings;
}

}  // namespace

void setAsyncTransformSettings(const AsyncTransformSettings& next) {
    std::lock_guard<std::mutex> hold(settingsLock);
    settings = next;
}

AsyncEncoderTransform::AsyncEncoderTransform(std::unique_ptr<EncoderEngine> engine)
    : AsyncEncoderTransform(std::move(engine), currentSettings()) {}

AsyncEncoderTransform::AsyncEncoderTransform(std::unique_ptr<EncoderEngine> engine,
                                             const AsyncTransformSettings& settings)
    : EncoderTransformBase<IMFMediaEventGenerator, IMFShutdown>(std::move(engine)),
      inputSlots_(settings.inputSlots != 0 ? settings.inputSlots : kInputSlots),
      gather_(settings.gather) {
    attributes_->attributeMap().set(MF_TRANSFORM_ASYNC, UINT32{1});
}

AsyncEncoderTransform::~AsyncEncoderTransform() {
    stopWorker();
    events_.shutdown();
}

void AsyncEncoderTransform::stopWorker() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
    std::deque<IMFSample*> dropped;
    {
        std::lock_guard<std::mutex> hold(lock_);
        dropped.swap(pending_);
        ready_.clear();
    }
    for (IMFSample* sample : dropped) sample->Release();
}

HRESULT AsyncEncoderTransform::Shutdown() {
    if (shutDown_.exchange(true)) return S_OK;
    stopWorker();
    events_.shutdown();
    record("IMFShutdown::Shutdown");
    return S_OK;
}

HRESULT AsyncEncoderTransform::GetShutdownStatus(MFSHUTDOWN_STATUS* status) {
    if (status == nullptr) return E_INVALIDARG;
    if (!shutDown_) return MF_E_INVALIDREQUEST;
    *status = MFSHUTDOWN_COMPLETED;
    return S_OK;
}

HRESULT AsyncEncoderTransform::gate() {
    if (shutDown_) return MF_E_SHUTDOWN;
    UINT32 unlocked = 0;
    attributes_->attributeMap().getUINT32(MF_TRANSFORM_ASYNC_UNLOCK, &unlocked);
    return unlocked != 0 ? S_OK : MF_E_TRANSFORM_ASYNC_LOCKED;
}

void AsyncEncoderTransform::topUpLocked() {
    if (!streaming_ || draining_) return;
    while (credits_ + pending_.size() + (busy_ ? 1 : 0) < inputSlots_) {
        ++credits_;
        events_.queue(METransformNeedInput);
    }
}

HRESULT AsyncEncoderTransform::ProcessMessage(MFT_MESSAGE_TYPE message, ULONG_PTR param) {
    if (HRESULT hr = gate()) return hr;
    if (HRESULT hr = faults::hit("IMFTransform::ProcessMessage")) return hr;
    switch (message) {
        case MFT_MESSAGE_COMMAND_FLUSH: {
            // Queued pictures and outputs are dropped, and so is the output
            // of the picture being encoded; their slots are asked for again.
            std::deque<IMFSample*> dropped;
            {
                std::lock_guard<std::mutex> hold(lock_);
                dropped.swap(pending_);
                ready_.clear();
                ++generation_;
                topUpLocked();
            }
            for (IMFSample* sample : dropped) sample->Release();
            return S_OK;
        }
        case MFT_MESSAGE_COMMAND_DRAIN: {
            std::lock_guard<std::mutex> hold(lock_);
            draining_ = true;
            wake_.notify_all();
            return S_OK;
        }
        case MFT_MESSAGE_SET_D3D_MANAGER: {
            std::lock_guard<std::mutex> hold(engineLock_);
            return setDeviceManager(param);
        }
        case MFT_MESSAGE_NOTIFY_BEGIN_STREAMING:
        case MFT_MESSAGE_NOTIFY_START_OF_STREAM: {
            HRESULT hr = S_OK;
            {
                std::lock_guard<std::mutex> hold(engineLock_);
                if (config_.hasOutputType()) hr = ensureOpenLocked();
            }
            if (FAILED(hr)) return hr;
            std::lock_guard<std::mutex> hold(lock_);
            if (!worker_.joinable()) worker_ = std::thread([this] { work(); });
            if (message == MFT_MESSAGE_NOTIFY_START_OF_STREAM) {
                streaming_ = true;
                topUpLocked();
            }
            return S_OK;
        }
        case MFT_MESSAGE_NOTIFY_END_STREAMING: {
            std::lock_guard<std::mutex> hold(lock_);
            streaming_ = false;
            return S_OK;
        }
        default: return S_OK;
    }
}

HRESULT AsyncEncoderTransform::ProcessInput(DWORD stream, IMFSample* sample, DWORD) {
    if (HRESULT hr = gate()) return hr;
    if (HRESULT hr = faults::hit("IMFTransform::ProcessInput")) return hr;
    if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (sample == nullptr) return E_POINTER;
    if (!config_.hasInputType()) return MF_E_TRANSFORM_TYPE_NOT_SET;
    {
        // A picture the encoder could not read is refused here, where the
        // caller sees the status, rather than failing later on the thread.
        InputPicture check;
        if (HRESULT hr = check.open(sample, config_.width(), config_.height()); FAILED(hr)) return hr;
    }
    std::lock_guard<std::mutex> hold(lock_);
    if (credits_ == 0) return MF_E_NOTACCEPTING;
    --credits_;
    sample->AddRef();
    pending_.push_back(sample);
    wake_.notify_all();
    return S_OK;
}

HRESULT AsyncEncoderTransform::ProcessOutput(DWORD, DWORD bufferCount, MFT_OUTPUT_DATA_BUFFER* buffers, DWORD* status) {
    if (HRESULT hr = gate()) return hr;
    if (HRESULT hr = faults::hit("IMFTransform::ProcessOutput")) return hr;
    if (buffers == nullptr || status == nullptr) return E_POINTER;
    if (bufferCount != 1) return E_INVALIDARG;
    *status = 0;
    buffers[0].dwStatus = 0;
    if (buffers[0].dwStreamID != 0) return MF_E_INVALIDSTREAMNUMBER;
    std::lock_guard<std::mutex> hold(lock_);
    if (ready_.empty()) return MF_E_TRANSFORM_NEED_MORE_INPUT;
    HRESULT hr = S_OK;
    if (buffers[0].pSample != nullptr)
        hr = writeOutputSample(ready_.front(), buffers[0].pSample);
    else
        hr = makeOutputSample(ready_.front(), &buffers[0].pSample);
    if (SUCCEEDED(hr)) ready_.pop_front();
    return hr;
}

void AsyncEncoderTransform::work() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        wake_.wait(hold, [this] { return stop_ || !pending_.empty() || draining_; });
        if (gather_.count() > 0)
            wake_.wait_for(hold, gather_, [this] { return stop_ || draining_ || pending_.size() >= inputSlots_; });
        if (stop_) return;
        std::deque<EncodedPicture> out;
        HRESULT hr = S_OK;
        const unsigned generation = generation_;
        bool drained = false;
        if (!pending_.empty()) {
            IMFSample* sample = pending_.front();
            pending_.pop_front();
            busy_ = true;
            hold.unlock();
            {
                std::lock_guard<std::mutex> engine(engineLock_);
                hr = ensureOpenLocked();
                InputPicture input;
                if (SUCCEEDED(hr)) hr = input.open(sample, config_.width(), config_.height());
                if (SUCCEEDED(hr)) hr = engine_->encode(input.picture(), input.time(), input.duration(), out);
            }
            sample->Release();
            hold.lock();
            busy_ = false;
        } else {
            // Draining, with every taken picture encoded: what the library
            // still holds comes out, then the drain is reported done.
            hold.unlock();
            {
                std::lock_guard<std::mutex> engine(engineLock_);
                if (engine_->isOpen()) hr = engine_->flush(out);
            }
            hold.lock();
            draining_ = false;
            drained = true;
        }
        if (FAILED(hr)) events_.queue(MEError, hr);
        if (generation == generation_) {
            for (EncodedPicture& picture : out) {
                ready_.push_back(std::move(picture));
                events_.queue(METransformHaveOutput);
            }
        }
        if (drained) events_.queue(METransformDrainComplete);
        topUpLocked();
    }
}

}  // namespace platform::mf
