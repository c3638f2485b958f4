#include <new>

#include "platform/faults.h"
#include "platform/linux/mf/mf_buffers.h"

namespace platform::mf {

MemoryBuffer* MemoryBuffer::create(DWORD maxLength) {
    // Left uninitialised: the program makes a 4 MiB output buffer for every
    // output request, and clearing it each time would cost more than the
    // encoding of a quiet desktop picture.
    std::unique_ptr<BYTE[]> data(new (std::nothrow) BYTE[maxLength == 0 ? 1 : maxLength]);
    if (!data) return nullptr;
    auto* buffer = new MemoryBuffer();
    buffer->data_ = std::move(data);
    buffer->max_ = maxLength;
    return buffer;
}

HRESULT MemoryBuffer::Lock(BYTE** data, DWORD* maxLength, DWORD* currentLength) {
    if (data == nullptr) return E_POINTER;
    *data = nullptr;
    if (HRESULT hr = faults::hit("IMFMediaBuffer::Lock")) return hr;
    std::lock_guard<std::mutex> hold(lock_);
    ++locks_;
    *data = data_.get();
    if (maxLength != nullptr) *maxLength = max_;
    if (currentLength != nullptr) *currentLength = current_;
    return S_OK;
}

HRESULT MemoryBuffer::Unlock() {
    std::lock_guard<std::mutex> hold(lock_);
    if (locks_ == 0) return MF_E_INVALIDREQUEST;
    --locks_;
    return S_OK;
}

HRESULT MemoryBuffer::GetCurrentLength(DWORD* length) {
    if (length == nullptr) return E_POINTER;
    *length = currentLength();
    return S_OK;
}

HRESULT MemoryBuffer::SetCurrentLength(DWORD length) {
    if (HRESULT hr = faults::hit("IMFMediaBuffer::SetCurrentLength")) return hr;
    if (length > max_) return E_INVALIDARG;
    setCurrentLength(length);
    return S_OK;
}

HRESULT MemoryBuffer::GetMaxLength(DWORD* length) {
    if (length == nullptr) return E_POINTER;
    *length = max_;
    return S_OK;
}

DWORD MemoryBuffer::currentLength() const {
    std::lock_guard<std::mutex> hold(lock_);
    return current_;
}

void MemoryBuffer::setCurrentLength(DWORD length) {
    std::lock_guard<std::mutex> hold(lock_);
    current_ = length <= max_ ? length : max_;
}

}  // namespace platform::mf

HRESULT MFCreateMemoryBuffer(DWORD maxLength, IMFMediaBuffer** buffer) {
    if (buffer == nullptr) return E_POINTER;
    *buffer = nullptr;
    if (HRESULT hr = platform::faults::hit("MFCreateMemoryBuffer")) return hr;
    platform::mf::MemoryBuffer* made = platform::mf::MemoryBuffer::create(maxLength);
    if (made == nullptr) return E_OUTOFMEMORY;
    *buffer = made;
    return S_OK;
}
