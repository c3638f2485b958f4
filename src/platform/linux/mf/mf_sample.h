// Samples: an attribute store with a list of buffers, a time and a duration
// (100 ns units). A transform that accepts a sample keeps its own reference,
// so the lock guards the list against the caller and an encoder thread. A
// tracked sample (mf_tracked_sample.cpp) is one too.
#pragma once

#include <mutex>
#include <vector>

#include "platform/linux/mf/mf_attributes.h"

namespace platform::mf {

class Sample : public WithAttributes<IMFSample> {
public:
    HRESULT AddBuffer(IMFMediaBuffer* buffer) override;
    HRESULT GetBufferCount(DWORD* count) override;
    HRESULT GetBufferByIndex(DWORD index, IMFMediaBuffer** buffer) override;
    HRESULT ConvertToContiguousBuffer(IMFMediaBuffer** buffer) override;
    HRESULT RemoveAllBuffers() override;
    HRESULT GetTotalLength(DWORD* length) override;
    HRESULT SetSampleTime(LONGLONG time) override;
    HRESULT GetSampleTime(LONGLONG* time) override;
    HRESULT SetSampleDuration(LONGLONG duration) override;
    HRESULT GetSampleDuration(LONGLONG* duration) override;

    // For the layer's transforms, past the fault plan: the first buffer
    // with a reference for the caller, or null.
    IMFMediaBuffer* firstBuffer();
    // Adds a buffer, taking over the caller's reference; the transforms'
    // own output samples are made this way, past the fault plan, which
    // belongs to the program's calls.
    void takeBuffer(IMFMediaBuffer* buffer);

protected:
    ~Sample() override;

private:
    std::mutex lock_;
    std::vector<IMFMediaBuffer*> buffers_;
    LONGLONG time_ = 0;
    LONGLONG duration_ = 0;
    bool hasTime_ = false;
    bool hasDuration_ = false;
};

}  // namespace platform::mf
