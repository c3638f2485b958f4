#include "platform/linux/mf/mf_sample.h"

#include "platform/faults.h"
#include "platform/linux/mf/mf_buffers.h"

namespace platform::mf {

Sample::~Sample() {
    for (IMFMediaBuffer* buffer : buffers_) buffer->Release();
}

HRESULT Sample::AddBuffer(IMFMediaBuffer* buffer) {
    if (buffer == nullptr) return E_POINTER;
    if (HRESULT hr = faults::hit("IMFSample::AddBuffer")) return hr;
    buffer->AddRef();
    std::lock_guard<std::mutex> hold(lock_);
    buffers_.push_back(buffer);
    return S_OK;
}

HRESULT Sample::GetBufferCount(DWORD* count) {
    if (count == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> hold(lock_);
    *count = static_cast<DWORD>(buffers_.size());
    return S_OK;
}

HRESULT Sample::GetBufferByIndex(DWORD index, IMFMediaBuffer** buffer) {
    if (buffer == nullptr) return E_POINTER;
    *buffer = nullptr;
    if (HRESULT hr = faults::hit("IMFSample::GetBufferByIndex")) return hr;
    std::lock_guard<std::mutex> hold(lock_);
    if (index >= buffers_.size()) return E_INVALIDARG;
    *buffer = buffers_[index];
    (*buffer)->AddRef();
    return S_OK;
}

HRESULT Sample::ConvertToContiguousBuffer(IMFMediaBuffer** buffer) {
    if (buffer == nullptr) return E_POINTER;
    *buffer = nullptr;
    if (HRESULT hr = faults::hit("IMFSample::ConvertToContiguousBuffer")) return hr;
    std::lock_guard<std::mutex> hold(lock_);
    if (buffers_.empty()) return E_UNEXPECTED;
    if (buffers_.size() == 1) {
        *buffer = buffers_[0];
        (*buffer)->AddRef();
        return S_OK;
    }
    // Several buffers become one of their joined current lengths, and the
    // sample keeps that one from now on, as the Windows sample does.
    DWORD total = 0;
    for (IMFMediaBuffer* part : buffers_) {
        DWORD length = 0;
        part->GetCurrentLength(&length);
        total += length;
    }
    MemoryBuffer* joined = MemoryBuffer::create(total);
    if (joined == nullptr) return E_OUTOFMEMORY;
    DWORD at = 0;
    for (IMFMediaBuffer* part : buffers_) {
        BYTE* data = nullptr;
        DWORD length = 0;
        HRESULT hr = part->Lock(&data, nullptr, &length);
        if (FAILED(hr)) {
            joined->Release();
            return hr;
        }
        std::memcpy(joined->bytes() + at, data, length);
        at += length;
        part->Unlock();
    }
    joined->setCurrentLength(total);
    for (IMFMediaBuffer* part : buffers_) part->Release();
    buffers_.assign(1, joined);
    joined->AddRef();
    *buffer = joined;
    return S_OK;
}

HRESULT Sample::RemoveAllBuffers() {
    std::vector<IMFMediaBuffer*> gone;
    {
        std::lock_guard<std::mutex> hold(lock_);
        gone.swap(buffers_);
    }
    for (IMFMediaBuffer* buffer : gone) buffer->Release();
    return S_OK;
}

HRESULT Sample::GetTotalLength(DWORD* length) {
    if (length == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> hold(lock_);
    DWORD total = 0;
    for (IMFMediaBuffer* part : buffers_) {
        DWORD one = 0;
        part->GetCurrentLength(&one);
        total += one;
    }
    *length = total;
    return S_OK;
}

IMFMediaBuffer* Sample::firstBuffer() {
    std::lock_guard<std::mutex> hold(lock_);
    if (buffers_.empty()) return nullptr;
    buffers_[0]->AddRef();
    return buffers_[0];
}

void Sample::takeBuffer(IMFMediaBuffer* buffer) {
    std::lock_guard<std::mutex> hold(lock_);
    buffers_.push_back(buffer);
}

HRESULT Sample::SetSampleTime(LONGLONG time) {
    std::lock_guard<std::mutex> hold(lock_);
    time_ = time;
    hasTime_ = true;
    return S_OK;
}

HRESULT Sample::GetSampleTime(LONGLONG* time) {
    if (time == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> hold(lock_);
    if (!hasTime_) return MF_E_NO_SAMPLE_TIMESTAMP;
    *time = time_;
    return S_OK;
}

HRESULT Sample::SetSampleDuration(LONGLONG duration) {
    std::lock_guard<std::mutex> hold(lock_);
    duration_ = duration;
    hasDuration_ = true;
    return S_OK;
}

HRESULT Sample::GetSampleDuration(LONGLONG* duration) {
    if (duration == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> hold(lock_);
    if (!hasDuration_) return MF_E_NO_SAMPLE_DURATION;
    *duration = duration_;
    return S_OK;
}

}  // namespace platform::mf

HRESULT MFCreateSample(IMFSample** sample) {
    if (sample == nullptr) return E_POINTER;
    *sample = nullptr;
    if (HRESULT hr = platform::faults::hit("MFCreateSample")) return hr;
    *sample = new platform::mf::Sample();
    return S_OK;
}
