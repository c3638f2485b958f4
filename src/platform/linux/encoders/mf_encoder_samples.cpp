#include "platform/linux/encoders/mf_encoder_samples.h"

#include <cstring>

#include "platform/linux/mf/mf_buffers.h"
#include "platform/linux/mf/mf_sample.h"

namespace platform::mf {

namespace {

// The sample's first buffer, with a reference for the caller; null when it
// has none. Our own samples are asked past the fault plan, which belongs to
// the program's calls.
IMFMediaBuffer* firstBufferOf(IMFSample* sample) {
    IMFMediaBuffer* buffer = nullptr;
    if (auto* ours = dynamic_cast<Sample*>(sample)) return ours->firstBuffer();
    DWORD count = 0;
    if (SUCCEEDED(sample->GetBufferCount(&count)) && count > 0) sample->GetBufferByIndex(0, &buffer);
    return buffer;
}

void stamp(const EncodedPicture& picture, IMFSample* sample) {
    sample->SetSampleTime(picture.time);
    sample->SetSampleDuration(picture.duration);
    if (AttributeMap* map = attributesOf(sample))
        map->set(MFSampleExtension_CleanPoint, UINT32{picture.idr ? 1u : 0u});
    else
        sample->SetUINT32(MFSampleExtension_CleanPoint, picture.idr ? 1 : 0);
}

}  // namespace

InputPicture::~InputPicture() {
    if (buffer_ != nullptr) {
        if (locked_) buffer_->Unlock();
        buffer_->Release();
    }
}

HRESULT InputPicture::open(IMFSample* sample, UINT32 width, UINT32 height) {
    if (sample == nullptr) return E_POINTER;
    buffer_ = firstBufferOf(sample);
    if (buffer_ == nullptr) return E_INVALIDARG;
    if (FAILED(sample->GetSampleTime(&time_))) time_ = 0;
    if (FAILED(sample->GetSampleDuration(&duration_))) duration_ = 0;

    const std::size_t frame = static_cast<std::size_t>(width) * height * 3 / 2;
    if (auto* surface = dynamic_cast<SurfaceBuffer*>(buffer_)) {
        // Read through the const view: the encoder only reads the picture, and
        // a write would make the next conversion into this texture a whole one.
        const d3d::Texture* t = surface->texture();
        if (!t->isNv12() || t->width() != width || t->height() != height) return E_INVALIDARG;
        picture_ = Nv12Picture{t->data(), t->rowPitch(), t->chromaRow(0), t->rowPitch(), t};
        return S_OK;
    }
    const std::uint8_t* data = nullptr;
    DWORD length = 0;
    if (auto* memory = dynamic_cast<MemoryBuffer*>(buffer_)) {
        data = memory->bytes();
        length = memory->currentLength();
    } else {
        BYTE* locked = nullptr;
        HRESULT hr = buffer_->Lock(&locked, nullptr, &length);
        if (FAILED(hr)) return hr;
        locked_ = true;
        data = locked;
    }
    if (length < frame) return E_INVALIDARG;
    picture_ = Nv12Picture{data, width, data + static_cast<std::size_t>(width) * height, width};
    return S_OK;
}

HRESULT writeOutputSample(const EncodedPicture& picture, IMFSample* sample) {
    IMFMediaBuffer* buffer = firstBufferOf(sample);
    if (buffer == nullptr) return E_INVALIDARG;
    const DWORD size = static_cast<DWORD>(picture.bytes.size());
    HRESULT hr = S_OK;
    if (auto* memory = dynamic_cast<MemoryBuffer*>(buffer)) {
        if (memory->maxLength() < size) {
            hr = MF_E_BUFFERTOOSMALL;
        } else {
            std::memcpy(memory->bytes(), picture.bytes.data(), size);
            memory->setCurrentLength(size);
        }
    } else {
        BYTE* data = nullptr;
        DWORD max = 0;
        hr = buffer->Lock(&data, &max, nullptr);
        if (SUCCEEDED(hr)) {
            if (max < size) {
                hr = MF_E_BUFFERTOOSMALL;
            } else {
                std::memcpy(data, picture.bytes.data(), size);
            }
            buffer->Unlock();
            if (SUCCEEDED(hr)) hr = buffer->SetCurrentLength(size);
        }
    }
    buffer->Release();
    if (SUCCEEDED(hr)) stamp(picture, sample);
    return hr;
}

HRESULT makeOutputSample(const EncodedPicture& picture, IMFSample** sample) {
    *sample = nullptr;
    MemoryBuffer* buffer = MemoryBuffer::create(static_cast<DWORD>(picture.bytes.size()));
    if (buffer == nullptr) return E_OUTOFMEMORY;
    std::memcpy(buffer->bytes(), picture.bytes.data(), picture.bytes.size());
    buffer->setCurrentLength(static_cast<DWORD>(picture.bytes.size()));
    auto* made = new Sample();
    made->takeBuffer(buffer);
    stamp(picture, made);
    *sample = made;
    return S_OK;
}

}  // namespace platform::mf
