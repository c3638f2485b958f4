// The asynchronous encoder transform, shaped like the hardware encoders of
// Windows: it works on a thread of its own, asks for each picture with a
// METransformNeedInput event (one per free input slot), announces each
// encoded picture with METransformHaveOutput, and provides its own output
// samples. Until MF_TRANSFORM_ASYNC_UNLOCK is set on its attributes every
// call but GetAttributes fails with MF_E_TRANSFORM_ASYNC_LOCKED.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <thread>

#include "platform/linux/encoders/mf_encoder_transform.h"
#include "platform/linux/mf/mf_events.h"

namespace platform::mf {

// What tests set to make the transform behave like a hardware encoder with
// a deeper pipeline, for transforms made from then on: the input slots it
// asks for (0: kInputSlots), and how long its worker waits for every slot
// to be filled before it reads the oldest picture (0: not at all).
struct AsyncTransformSettings {
    std::size_t inputSlots = 0;
    std::chrono::milliseconds gather{0};
};
void setAsyncTransformSettings(const AsyncTransformSettings& settings);

class AsyncEncoderTransform final : public EncoderTransformBase<IMFMediaEventGenerator, IMFShutdown> {
public:
    // Pictures the transform takes before it has encoded one. Two keep the
    // encoder busy while the next picture is converted; hardware encoders
    // ask for more, and the program bounds them by its ring itself.
    static constexpr std::size_t kInputSlots = 2;

    explicit AsyncEncoderTransform(std::unique_ptr<EncoderEngine> engine);

    HRESULT ProcessMessage(MFT_MESSAGE_TYPE message, ULONG_PTR param) override;
    HRESULT ProcessInput(DWORD stream, IMFSample* sample, DWORD flags) override;
    HRESULT ProcessOutput(DWORD flags, DWORD bufferCount, MFT_OUTPUT_DATA_BUFFER* buffers, DWORD* status) override;

    HRESULT GetEvent(DWORD flags, IMFMediaEvent** event) override { return events_.getEvent(flags, event); }
    HRESULT BeginGetEvent(IMFAsyncCallback* callback, IUnknown* state) override {
        return events_.beginGetEvent(callback, state);
    }
    HRESULT EndGetEvent(IMFAsyncResult* result, IMFMediaEvent** event) override {
        return events_.endGetEvent(result, event);
    }
    HRESULT QueueEvent(MediaEventType type, REFGUID extendedType, HRESULT status, const PROPVARIANT* value) override {
        return events_.queueEvent(type, extendedType, status, value);
    }

    // Stops the worker, drops what it holds, and shuts the event queue down
    // (a request still out completes with MF_E_SHUTDOWN); every call but
    // GetAttributes and GetShutdownStatus fails with MF_E_SHUTDOWN after.
    HRESULT Shutdown() override;
    HRESULT GetShutdownStatus(MFSHUTDOWN_STATUS* status) override;

protected:
    ~AsyncEncoderTransform() override;
    HRESULT gate() override;
    DWORD outputFlags() const override { return MFT_OUTPUT_STREAM_PROVIDES_SAMPLES; }

private:
    AsyncEncoderTransform(std::unique_ptr<EncoderEngine> engine, const AsyncTransformSettings& settings);
    void work();
    // Ends the worker and lets go of the pictures it was given.
    void stopWorker();
    // Queues one input request per free slot. `lock_` must be held.
    void topUpLocked();

    EventQueue events_;
    // Guards what the caller's thread and the worker share: the queues of
    // pictures in and out, the credits, the flags and the generation below.
    // Never held together with engineLock_ (docs/platform.md, Threads).
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<IMFSample*> pending_;
    std::deque<EncodedPicture> ready_;
    const std::size_t inputSlots_;
    const std::chrono::milliseconds gather_;
    std::size_t credits_ = 0;  // input requests not yet answered
    bool busy_ = false;        // a picture is being encoded
    bool streaming_ = false;
    bool draining_ = false;
    bool stop_ = false;
    std::atomic<bool> shutDown_{false};
    unsigned generation_ = 0;  // moves on with every flush
    std::thread worker_;
};

}  // namespace platform::mf
