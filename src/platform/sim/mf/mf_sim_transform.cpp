/*
 * Acts out an EncoderScript as a Media Foundation encoder and notes in the EncoderRecord what the
 * program does with it. Once an output type and then an input type are accepted, ProcessInput puts
 * pictures into inside_; ProcessOutput picks one in decode order, writes its bytes and moves it to
 * kept_, where letGo holds its sample for the look-ahead. An asynchronous encoder steers this with
 * events: a queued NeedInput adds to credits_, and an accepted input uses one up. draining_ makes
 * the held-back pictures available until inside_ is empty, or until a flush or new input ends the
 * drain.
 */
#include "platform/sim/mf/mf_sim_transform.h"

#include <algorithm>
#include <cstring>

#include "platform/d3d11.h"
#include "platform/faults.h"
#include "platform/linux/d3d/texture.h"
#include "platform/linux/mf/mf_media_type.h"

namespace sim::mf {
namespace {

// SetValue wants VT_BOOL for these two properties and VT_UI4 for any other.
bool isBooleanSetting(const GUID& property) {
    return property == CODECAPI_AVLowLatencyMode || property == CODECAPI_AVEncCommonRealTime;
}

// A copy of a type the program offered, so its later changes never reach
// the encoder; null for a type that is none of the layer's.
IMFMediaType* copyOf(IMFMediaType* type) {
    platform::mf::AttributeMap* map = platform::mf::attributesOf(type);
    return map != nullptr ? platform::mf::copyMediaType(*map) : nullptr;
}

// The encoder reads the types it is given straight from the layer's store,
// not through the fault plan, so that a test failing the program's own
// attribute calls does not also change what the encoder sees.
HRESULT readGuid(IMFMediaType* type, const GUID& key, GUID* value) {
    if (platform::mf::AttributeMap* map = platform::mf::attributesOf(type)) return map->getGUID(key, value);
    return type->GetGUID(key, value);
}

HRESULT readPacked(IMFMediaType* type, const GUID& key, UINT64* value) {
    if (platform::mf::AttributeMap* map = platform::mf::attributesOf(type)) return map->getUINT64(key, value);
    return type->GetUINT64(key, value);
}

bool hasSubtype(IMFMediaType* type, const GUID& subtype) {
    GUID major{}, sub{};
    return SUCCEEDED(readGuid(type, MF_MT_MAJOR_TYPE, &major)) && major == MFMediaType_Video &&
           SUCCEEDED(readGuid(type, MF_MT_SUBTYPE, &sub)) && sub == subtype;
}

// Callers choose a fallback that makes their own test fail, so a missing attribute leads to a
// refusal.
UINT64 packedOr(IMFMediaType* type, const GUID& key, UINT64 fallback) {
    UINT64 value = 0;
    return SUCCEEDED(readPacked(type, key, &value)) ? value : fallback;
}

// The texture behind a sample's first buffer, when it is a DXGI surface.
IUnknown* surfaceOf(IMFSample* sample) {
    CP<IMFMediaBuffer> buffer;
    if (FAILED(sample->GetBufferByIndex(0, buffer.put())) || !buffer) return nullptr;
    CP<IMFDXGIBuffer> dxgi;
    if (FAILED(buffer->QueryInterface(IID_IMFDXGIBuffer, dxgi.putVoid())) || !dxgi) return nullptr;
    CP<ID3D11Texture2D> texture;
    if (FAILED(dxgi->GetResource(IID_ID3D11Texture2D, texture.putVoid())) || !texture) return nullptr;
    return texture.get();  // identity only; the sample keeps the texture alive
}

// What the GPU texture behind a sample holds now (a hash of its rows), or
// 0 for a sample in memory.
std::uint64_t contentsOf(IMFSample* sample) {
    IUnknown* surface = surfaceOf(sample);
    platform::d3d::Texture* texture = surface != nullptr ? platform::d3d::textureFrom(surface) : nullptr;
    // check() takes 0 as nothing to compare and skips the picture.
    if (texture == nullptr) return 0;
    std::uint64_t hash = 14695981039346656037ull;
    for (UINT y = 0; y < texture->height(); ++y) {
        const std::uint8_t* row = texture->row(y);
        for (UINT x = 0; x < texture->width(); ++x) hash = (hash ^ row[x]) * 1099511628211ull;
    }
    return hash;
}

}  // namespace

// Compares the texture with the hash that ProcessInput took when the picture came in.
void Transform::check(const Picture& picture) {
    if (picture.contents != 0 && contentsOf(picture.sample.get()) != picture.contents) ++record_.rewrittenWhileHeld;
}

// Drops the oldest samples first until keepsInputs are left, or all of them. With keepsInputs 2
// and three pictures in kept_, the front one is checked and dropped; with 0, a picture goes within
// the ProcessOutput call that gave it out.
void Transform::letGo(bool all) {
    while (!kept_.empty() && (all || static_cast<int>(kept_.size()) > script_.keepsInputs)) {
        check(kept_.front());
        kept_.pop_front();
    }
}

Transform::Transform(std::shared_ptr<SimEncoder> encoder)
    : encoder_(std::move(encoder)), script_(encoder_->script()), record_(encoder_->mutableRecord()) {
    if (script_.hasAttributes) {
        auto* store = new platform::mf::AttributeStore();
        if (script_.async) store->attributeMap().set(MF_TRANSFORM_ASYNC, UINT32{1});
        attributes_.attach(store);
        // The store starts with one reference, which attributes_ took over; this second one is for
        // the record, and it keeps the store readable after the transform is destroyed.
        attributes_->AddRef();
        record_.attributes.attach(attributes_.get());
    }
    if (script_.async) events_ = std::make_unique<platform::mf::EventQueue>();
    bPictures_ = script_.defaultBPictures;
    // Published last, once the store and the event queue exist, because queueEvent may use the
    // transform as soon as live is set.
    std::lock_guard<std::mutex> guard(encoder_->lock);
    encoder_->live = this;
}

Transform::~Transform() {
    if (events_) events_->shutdown();
    // queueEvent holds this lock while it uses live, so the pointer is not cleared under it.
    std::lock_guard<std::mutex> guard(encoder_->lock);
    encoder_->live = nullptr;
    record_.released = true;
}

HRESULT Transform::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // The script's choices come before the general lookup, which would otherwise decide alone.
    if (riid == IID_ICodecAPI && !script_.hasCodecApi) return E_NOINTERFACE;
    if ((riid == IID_IMFMediaEventGenerator || riid == IID_IMFShutdown) && !script_.async) return E_NOINTERFACE;
    return ComObject::QueryInterface(riid, object);
}

HRESULT Transform::Shutdown() {
    // A second call changes nothing and succeeds too. From the first one on, locked() answers
    // MF_E_SHUTDOWN for an asynchronous encoder.
    if (!shutDown_) {
        shutDown_ = true;
        if (events_) events_->shutdown();
        record_.shutDown = true;
    }
    return S_OK;
}

HRESULT Transform::GetShutdownStatus(MFSHUTDOWN_STATUS* status) {
    if (status == nullptr) return E_INVALIDARG;
    if (!shutDown_) return MF_E_INVALIDREQUEST;
    *status = MFSHUTDOWN_COMPLETED;
    return S_OK;
}

// The gate that methods pass before they do their work: a status other than S_OK goes back to the
// program as it is. A synchronous encoder passes at once. An asynchronous one must not be shut
// down and needs a nonzero MF_TRANSFORM_ASYNC_UNLOCK in its store; scripted without attributes, it
// has no place for that value and stays locked.
HRESULT Transform::locked() {
    if (!script_.async) return S_OK;
    if (shutDown_) return MF_E_SHUTDOWN;
    UINT32 unlocked = 0;
    platform::mf::AttributeMap* map = attributes_ ? platform::mf::attributesOf(attributes_.get()) : nullptr;
    if (map != nullptr && SUCCEEDED(map->getUINT32(MF_TRANSFORM_ASYNC_UNLOCK, &unlocked)) && unlocked != 0) return S_OK;
    return MF_E_TRANSFORM_ASYNC_LOCKED;
}

// NeedInput events pass through here whether the encoder or the test queues them, and each adds
// the credit that ProcessInput takes later. The credit counts from the queueing, not from the
// moment the program fetches the event.
void Transform::queue(MediaEventType type, HRESULT status) {
    if (!events_) return;
    if (type == METransformNeedInput) ++credits_;
    events_->queue(type, status);
}

HRESULT Transform::GetAttributes(IMFAttributes** attributes) {
    if (HRESULT hr = platform::faults::hit("IMFTransform::GetAttributes")) return hr;
    if (attributes == nullptr) return E_POINTER;
    *attributes = nullptr;
    if (!attributes_) return E_NOTIMPL;
    attributes_->AddRef();
    *attributes = attributes_.get();
    return S_OK;
}

HRESULT Transform::GetInputStreamInfo(DWORD stream, MFT_INPUT_STREAM_INFO* info) {
    if (HRESULT hr = platform::faults::hit("IMFTransform::GetInputStreamInfo")) return hr;
    if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (info == nullptr) return E_POINTER;
    *info = MFT_INPUT_STREAM_INFO{};
    return S_OK;
}

HRESULT Transform::GetOutputStreamInfo(DWORD stream, MFT_OUTPUT_STREAM_INFO* info) {
    if (HRESULT hr = platform::faults::hit("IMFTransform::GetOutputStreamInfo")) return hr;
    if (HRESULT hr = locked()) return hr;
    if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (info == nullptr) return E_POINTER;
    if (FAILED(script_.streamInfo)) return script_.streamInfo;
    info->dwFlags = script_.outputFlags;
    info->cbSize = script_.outputSize;
    info->cbAlignment = 0;
    return S_OK;
}

HRESULT Transform::SetOutputType(DWORD stream, IMFMediaType* type, DWORD) {
    if (HRESULT hr = platform::faults::hit("IMFTransform::SetOutputType")) return hr;
    if (HRESULT hr = locked()) return hr;
    if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (type != nullptr) {
        // attach takes over the reference added here; the program keeps its own.
        type->AddRef();
        record_.outputType.attach(type);
    }
    if (FAILED(script_.outputType)) return script_.outputType;
    // A null type clears the current one, but a scripted refusal comes first and leaves output_ as
    // it was.
    if (type == nullptr) {
        output_.reset();
        return S_OK;
    }
    // The numerator is in the upper 32 bits and the denominator in the lower, so 60/1 is (60 <<
    // 32) | 1. A missing rate reads as 0 and is refused like a zero in either half.
    UINT64 rate = packedOr(type, MF_MT_FRAME_RATE, 0);
    if (!hasSubtype(type, MFVideoFormat_H264) || packedOr(type, MF_MT_FRAME_SIZE, ~0ull) == ~0ull ||
        (rate >> 32) == 0 || static_cast<UINT32>(rate) == 0)
        return MF_E_INVALIDMEDIATYPE;
    IMFMediaType* copy = copyOf(type);
    if (copy == nullptr) return MF_E_INVALIDMEDIATYPE;
    output_.attach(copy);
    return S_OK;
}

HRESULT Transform::SetInputType(DWORD stream, IMFMediaType* type, DWORD) {
    if (HRESULT hr = platform::faults::hit("IMFTransform::SetInputType")) return hr;
    if (HRESULT hr = locked()) return hr;
    if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (type != nullptr) {
        type->AddRef();
        record_.inputType.attach(type);
    }
    if (FAILED(script_.inputType)) return script_.inputType;
    if (type == nullptr) {
        input_.reset();
        return S_OK;
    }
    // An encoder takes the input that fits the output it has to make.
    if (!output_) return MF_E_TRANSFORM_TYPE_NOT_SET;
    // The two fallbacks differ, ~0 against 0, so an attribute missing from both types does not
    // pass as equal. Rates are compared in packed form: 60/1 and 120/2 do not match.
    if (!hasSubtype(type, MFVideoFormat_NV12) ||
        packedOr(type, MF_MT_FRAME_SIZE, ~0ull) != packedOr(output_.get(), MF_MT_FRAME_SIZE, 0) ||
        packedOr(type, MF_MT_FRAME_RATE, ~0ull) != packedOr(output_.get(), MF_MT_FRAME_RATE, 0))
        return MF_E_INVALIDMEDIATYPE;
    IMFMediaType* copy = copyOf(type);
    if (copy == nullptr) return MF_E_INVALIDMEDIATYPE;
    input_.attach(copy);
    return S_OK;
}

HRESULT Transform::GetInputCurrentType(DWORD stream, IMFMediaType** type) {
    if (HRESULT hr = platform::faults::hit("IMFTransform::GetInputCurrentType")) return hr;
    if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (type == nullptr) return E_POINTER;
    *type = nullptr;
    if (!input_) return MF_E_TRANSFORM_TYPE_NOT_SET;
    input_->AddRef();
    *type = input_.get();
    return S_OK;
}

HRESULT Transform::GetOutputCurrentType(DWORD stream, IMFMediaType** type) {
    if (HRESULT hr = platform::faults::hit("IMFTransform::GetOutputCurrentType")) return hr;
    if (HRESULT hr = locked()) return hr;
    if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (type == nullptr) return E_POINTER;
    *type = nullptr;
    if (!output_) return MF_E_TRANSFORM_TYPE_NOT_SET;
    // A fresh type each time, carrying the parameter sets the script
    // announces at the moment of the call.
    platform::mf::MediaType* current = platform::mf::copyMediaType(*platform::mf::attributesOf(output_.get()));
    if (current == nullptr) return E_OUTOFMEMORY;
    // The header is set on the copy, so output_ itself stays free of it.
    if (!script_.sequenceHeader.empty())
        current->attributeMap().set(MF_MT_MPEG_SEQUENCE_HEADER, script_.sequenceHeader);
    *type = current;
    return S_OK;
}

HRESULT Transform::ProcessMessage(MFT_MESSAGE_TYPE message, ULONG_PTR param) {
    if (HRESULT hr = platform::faults::hit("IMFTransform::ProcessMessage")) return hr;
    if (HRESULT hr = locked()) return hr;
    // Noted after the fault plan and the lock but before the script's answer, so a message the
    // script refuses is still in the record.
    record_.messages.push_back(message);
    switch (message) {
        case MFT_MESSAGE_SET_D3D_MANAGER:
            // Only the pointer is kept, without a reference: it serves for comparing, not for
            // calling once the program has let go of the manager.
            record_.deviceManager = reinterpret_cast<IUnknown*>(param);
            return script_.deviceManager;
        case MFT_MESSAGE_COMMAND_FLUSH:
            // Pictures not yet given out are dropped without an output, and the look-ahead's
            // samples go with them.
            inside_.clear();
            letGo(true);
            draining_ = false;
            return S_OK;
        case MFT_MESSAGE_NOTIFY_BEGIN_STREAMING: return script_.beginStreaming;
        case MFT_MESSAGE_NOTIFY_START_OF_STREAM:
            if (FAILED(script_.startOfStream)) return script_.startOfStream;
            // Each request also gives a credit: with inputSlots 3 the program may send three
            // pictures at once.
            if (script_.async && script_.autoEvents)
                for (int i = 0; i < script_.inputSlots; ++i) queue(METransformNeedInput);
            return S_OK;
        case MFT_MESSAGE_COMMAND_DRAIN:
            draining_ = true;
            // Nothing is left to encode: the look-ahead is over.
            if (inside_.empty()) letGo(true);
            if (script_.async && script_.autoEvents) {
                // ProcessInput has already announced the pictures beyond held(), so only the rest
                // are announced here. With three inside and held() 2, one has its event and two
                // more are queued.
                int ready = static_cast<int>(inside_.size());
                int announced = std::max(0, ready - held());
                for (int i = announced; i < ready; ++i) queue(METransformHaveOutput);
                // With nothing inside, no last ProcessOutput will come to report the end of the
                // drain, so it is reported here.
                if (inside_.empty()) queue(METransformDrainComplete);
            }
            return S_OK;
        default: return S_OK;
    }
}

HRESULT Transform::ProcessInput(DWORD stream, IMFSample* sample, DWORD) {
    if (HRESULT hr = platform::faults::hit("IMFTransform::ProcessInput")) return hr;
    if (HRESULT hr = locked()) return hr;
    if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (!input_ || !output_) return MF_E_TRANSFORM_TYPE_NOT_SET;
    if (sample == nullptr) return E_POINTER;
    const int held = this->held();
    // An asynchronous encoder is limited by its credits, a synchronous one by how full it is: with
    // held() 2 it takes three pictures and refuses the fourth until an output is collected.
    if (script_.async) {
        if (credits_ <= 0) return MF_E_NOTACCEPTING;
    } else if (static_cast<int>(inside_.size()) > held) {
        // A picture is waiting to be collected.
        return MF_E_NOTACCEPTING;
    }
    Picture picture;
    sample->GetSampleTime(&picture.time);
    sample->GetSampleDuration(&picture.duration);
    // The picture needs a reference of its own, as the program may release the sample right after
    // this call.
    sample->AddRef();
    picture.sample.attach(sample);
    picture.contents = contentsOf(sample);
    record_.inputTimes.push_back(picture.time);
    record_.inputSurfaces.push_back(surfaceOf(sample));
    ++record_.inputs;
    inside_.push_back(std::move(picture));
    // New input ends a drain, so pictures are held back again from here on.
    draining_ = false;
    if (script_.async) {
        --credits_;
        // One event follows each input. With held() 2, the first two inputs ask for more and the
        // third announces a picture; the next request then comes from ProcessOutput.
        if (script_.autoEvents) {
            // Either a picture is ready now, or the encoder fills its
            // pipeline and wants the next input at once.
            if (static_cast<int>(inside_.size()) > held)
                queue(METransformHaveOutput);
            else
                queue(METransformNeedInput);
        }
    }
    return S_OK;
}

HRESULT Transform::ProcessOutput(DWORD, DWORD bufferCount, MFT_OUTPUT_DATA_BUFFER* buffers, DWORD* status) {
    if (HRESULT hr = platform::faults::hit("IMFTransform::ProcessOutput")) return hr;
    if (HRESULT hr = locked()) return hr;
    if (status != nullptr) *status = 0;
    if (bufferCount < 1 || buffers == nullptr) return E_INVALIDARG;
    // Outside a drain, held() pictures stay back: with three inside and held() 2, one is ready.
    int ready = draining_ ? static_cast<int>(inside_.size()) : std::max(0, static_cast<int>(inside_.size()) - held());
    if (ready == 0) return MF_E_TRANSFORM_NEED_MORE_INPUT;
    const std::size_t next = nextInDecodeOrder();
    // Writing comes before any change of state, so after a failure such as a buffer that is too
    // small the picture is still inside and the program can call again.
    if (HRESULT hr = writeOutput(buffers[0], inside_[next]); FAILED(hr)) return hr;
    buffers[0].dwStatus = 0;
    record_.outputTimes.push_back(inside_[next].time);
    // The picture is encoded now, from what its texture holds now.
    check(inside_[next]);
    kept_.push_back(std::move(inside_[next]));
    inside_.erase(inside_.begin() + static_cast<std::ptrdiff_t>(next));
    letGo(draining_ && inside_.empty());
    // Raised only now, because nextInDecodeOrder and writeOutput read it as the number of the
    // output being made.
    ++record_.outputs;
    // In a drain the remaining pictures were announced by the drain message, so only its end is
    // reported. Otherwise the place that became free turns into a request for input.
    if (script_.async && script_.autoEvents) {
        if (draining_ && inside_.empty())
            queue(METransformDrainComplete);
        else if (!draining_)
            queue(METransformNeedInput);
    }
    // Cleared after the tests above, which still have to see the drain.
    if (draining_ && inside_.empty()) draining_ = false;
    return S_OK;
}

// Gives the index in inside_ of the picture to encode next. inside_ must not be empty, or size() -
// 1 would wrap around; ProcessOutput returns before calling this when nothing is ready.
std::size_t Transform::nextInDecodeOrder() const {
    // The first picture is the IDR picture; after it come groups of one
    // anchor and the B-pictures before it.
    const int b = bPictures_;
    // With b = 2, outputs 1, 4 and 7 each begin a group: index 2 is taken first, then index 0
    // twice, so the pictures come out as 0 3 1 2 6 4 5. When a drain leaves a shorter last group,
    // the clamp makes its last picture the anchor.
    if (b <= 0 || record_.outputs == 0 || (record_.outputs - 1) % (b + 1) != 0) return 0;
    return std::min(static_cast<std::size_t>(b), inside_.size() - 1);
}

// The bytes go by the number of the output, but time and duration belong to the picture chosen, so
// reordering shows in the times. With two scripted pictures, outputs 0, 1 and 2 get pictures 0, 1
// and 0.
HRESULT Transform::writeOutput(MFT_OUTPUT_DATA_BUFFER& out, const Picture& picture) {
    std::vector<unsigned char> bytes = script_.pictures.empty()
                                           ? generatedPicture(record_.outputs)
                                           : script_.pictures[record_.outputs % script_.pictures.size()];
    // With PROVIDES the encoder makes its own sample even if the program passed one; with
    // CAN_PROVIDE, only if it passed none.
    bool provide = (script_.outputFlags & MFT_OUTPUT_STREAM_PROVIDES_SAMPLES) != 0 ||
                   ((script_.outputFlags & MFT_OUTPUT_STREAM_CAN_PROVIDE_SAMPLES) != 0 && out.pSample == nullptr);
    CP<IMFMediaBuffer> buffer;
    CP<IMFSample> made;
    IMFSample* sample = out.pSample;
    if (provide) {
        if (HRESULT hr = MFCreateSample(made.put()); FAILED(hr)) return hr;
        if (HRESULT hr = MFCreateMemoryBuffer(static_cast<DWORD>(bytes.size()), buffer.put()); FAILED(hr)) return hr;
        made->AddBuffer(buffer.get());
        sample = made.get();
    } else {
        // The program supplies the sample; it must have room for the picture.
        if (sample == nullptr) return E_INVALIDARG;
        // After the conversion this one buffer is all the sample holds, so what is written here is
        // what the program reads.
        if (HRESULT hr = sample->ConvertToContiguousBuffer(buffer.put()); FAILED(hr)) return hr;
    }
    BYTE* data = nullptr;
    DWORD capacity = 0;
    if (HRESULT hr = buffer->Lock(&data, &capacity, nullptr); FAILED(hr)) return hr;
    if (capacity < bytes.size()) {
        // The Lock above needs its Unlock on this path too, since the program keeps the buffer.
        buffer->Unlock();
        return MF_E_BUFFERTOOSMALL;
    }
    std::memcpy(data, bytes.data(), bytes.size());
    buffer->Unlock();
    buffer->SetCurrentLength(static_cast<DWORD>(bytes.size()));
    sample->SetSampleTime(picture.time);
    sample->SetSampleDuration(picture.duration);
    // The reference passes to the program, which must release the sample. On the early returns
    // above, made releases it instead.
    if (provide) out.pSample = made.detach();
    return S_OK;
}

// A refused property is answered with E_NOTIMPL here, whatever status the script has for SetValue.
HRESULT Transform::IsSupported(const GUID* api) {
    if (api == nullptr) return E_POINTER;
    for (const auto& refused : script_.refusedSettings)
        if (refused.first == *api) return E_NOTIMPL;
    return S_OK;
}

HRESULT Transform::GetValue(const GUID* api, VARIANT* value) {
    if (api == nullptr || value == nullptr) return E_POINTER;
    // Answers from what SetValue noted, so a property the program never offered gives E_FAIL.
    const VARIANT* last = encoder_->setting(*api);
    if (last == nullptr) return E_FAIL;
    *value = *last;
    return S_OK;
}

HRESULT Transform::SetValue(const GUID* api, VARIANT* value) {
    if (HRESULT hr = platform::faults::hit("ICodecAPI::SetValue")) return hr;
    if (HRESULT hr = locked()) return hr;
    if (api == nullptr || value == nullptr) return E_POINTER;
    // Noted before the refusal and the type check, so setting() also finds a value that had no
    // effect.
    record_.settings.emplace_back(*api, *value);
    for (const auto& refused : script_.refusedSettings)
        if (refused.first == *api) return refused.second;
    // The variant type must match exactly: a VT_UI4 of 1 for CODECAPI_AVLowLatencyMode is refused.
    if (value->vt != (isBooleanSetting(*api) ? VT_BOOL : VT_UI4)) return E_INVALIDARG;
    // Only an accepted output type sets output_, so a refused SetOutputType does not close the
    // time for setting the count.
    if (*api == CODECAPI_AVEncMPVDefaultBPictureCount && !(script_.bPicturesReadEarly && output_))
        bPictures_ = static_cast<int>(value->ulVal);
    return S_OK;
}

HRESULT Transform::GetEvent(DWORD flags, IMFMediaEvent** event) {
    if (HRESULT hr = platform::faults::hit("IMFMediaEventGenerator::GetEvent")) return hr;
    // A synchronous encoder has no queue, so the event methods answer as if the interface were
    // absent.
    if (!events_) return E_NOINTERFACE;
    return events_->getEvent(flags, event);
}

HRESULT Transform::BeginGetEvent(IMFAsyncCallback* callback, IUnknown* state) {
    if (!events_) return E_NOINTERFACE;
    return events_->beginGetEvent(callback, state);
}

HRESULT Transform::EndGetEvent(IMFAsyncResult* result, IMFMediaEvent** event) {
    if (!events_) return E_NOINTERFACE;
    return events_->endGetEvent(result, event);
}

// Only the type and the status reach the queue. With autoEvents off, a NeedInput sent this way is
// what lets the next ProcessInput through.
HRESULT Transform::QueueEvent(MediaEventType type, REFGUID, HRESULT status, const PROPVARIANT*) {
    if (!events_) return E_NOINTERFACE;
    queue(type, status);
    return S_OK;
}

}  // namespace sim::mf
