#include <algorithm>

#include "app/log.h"
#include "app/sender.h"
#include "encode/encoder_media_types.h"
#include "encode/encoder_name.h"
#include "encode/encoder_release.h"
#include "encode/encoder_settings.h"
#include "encode/mf_constants.h"
#include "encode/output_buffer.h"

namespace {

// Asks for low latency and, on an asynchronous transform, unlocks it;
// whether it is asynchronous.
bool unlockAndAskLowLatency(IMFTransform* transform) {
    UINT32 async = 0;
    CP<IMFAttributes> attributes;
    if (SUCCEEDED(transform->GetAttributes(attributes.put())) && attributes) {
        if (FAILED(attributes->GetUINT32(kAsync, &async))) async = 0;
        // An asynchronous transform refuses every call until unlocked.
        if (async != 0) attributes->SetUINT32(kAsyncUnlock, 1);
        attributes->SetUINT32(kMfLowLatency, 1);
    }
    return async != 0;
}

// Hands the transform the device manager, so that it takes the ring's GPU
// textures; one that will not ends zero copy.
void offerDeviceManager(Sender& sender, IMFTransform* transform, const char* name) {
    HRESULT hr =
        transform->ProcessMessage(MFT_MESSAGE_SET_D3D_MANAGER, reinterpret_cast<ULONG_PTR>(sender.deviceManager.get()));
    if (FAILED(hr)) {
        // Pictures go through system memory from now on, for this
        // candidate and every later one.
        logf("  %s: does not take GPU textures; using the readback path", name);
        sender.zeroCopy = false;
    }
}

// The output type, the settings and the input type, in the order encoders
// need them; false (logged) when a type is rejected.
bool setTypesAndSettings(Sender& sender, IMFTransform* transform, const char* name) {
    CP<ICodecAPI> codec;
    if (FAILED(transform->QueryInterface(kIidCodecApi, codec.putVoid()))) codec.reset();
    if (codec) applyEarlySettings(codec.get());

    // The output type comes first: an encoder derives what input it can
    // take from the output it has to make.
    if (HRESULT hr = setOutputType(transform, sender.options, sender.pictureWidth, sender.pictureHeight); FAILED(hr)) {
        logf("  %s: output type rejected (0x%08lx)", name, statusText(hr));
        return false;
    }

    if (codec) applyEncoderSettings(codec.get(), sender.options);
    codec.reset();

    if (HRESULT hr = setInputType(transform, sender.options, sender.pictureWidth, sender.pictureHeight); FAILED(hr)) {
        logf("  %s: input type rejected (0x%08lx)", name, statusText(hr));
        return false;
    }
    return true;
}

// Whether the encoder brings its own output samples, and how large ours
// must be otherwise.
void takeOutputStreamInfo(Sender& sender, IMFTransform* transform) {
    MFT_OUTPUT_STREAM_INFO info{};
    if (FAILED(transform->GetOutputStreamInfo(0, &info))) info = MFT_OUTPUT_STREAM_INFO{};
    sender.encoderProvidesSamples =
        (info.dwFlags & (MFT_OUTPUT_STREAM_PROVIDES_SAMPLES | MFT_OUTPUT_STREAM_CAN_PROVIDE_SAMPLES)) != 0;
    sender.outputBufferSize = std::max<UINT32>(info.cbSize, kMinOutputBufferSize);
}

bool startStreaming(IMFTransform* transform, const char* name) {
    // An encoder may accept each setting alone and still find the whole
    // unworkable (a rate of 0, or one it cannot represent); it says so when
    // streaming starts. Such a candidate would fail every picture, so it is
    // passed over here and the next one gets its chance. Both messages are
    // optional for a transform to handle: E_NOTIMPL is no refusal.
    transform->ProcessMessage(MFT_MESSAGE_COMMAND_FLUSH, 0);
    for (MFT_MESSAGE_TYPE start : {MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, MFT_MESSAGE_NOTIFY_START_OF_STREAM}) {
        if (HRESULT hr = transform->ProcessMessage(start, 0); FAILED(hr) && hr != E_NOTIMPL) {
            logf("  %s: cannot start streaming (0x%08lx)", name, statusText(hr));
            return false;
        }
    }
    return true;
}

// An asynchronous encoder speaks only through its event queue; without
// one it could never be served.
bool takeEventQueue(IMFTransform* transform, CP<IMFMediaEventGenerator>& events, const char* name) {
    HRESULT hr = transform->QueryInterface(IID_IMFMediaEventGenerator, events.putVoid());
    if (FAILED(hr) || !events) {
        logf("  %s: asynchronous but without an event queue (0x%08lx)", name,
             statusText(FAILED(hr) ? hr : E_NOINTERFACE));
        return false;
    }
    return true;
}

}  // namespace

bool Sender::configureEncoder(IMFActivate* activate) {
    if (activate == nullptr) return false;
    CP<IMFTransform> transform;
    if (FAILED(activate->ActivateObject(IID_IMFTransform, transform.putVoid())) || !transform)
        return retireCandidate(activate, nullptr);
    encoderName = encoderNameOf(activate);
    // The name as the candidate's lines show it: it comes from the encoder.
    const std::string shownName = escapeControls(encoderName.c_str());
    const char* name = shownName.c_str();

    const bool async = unlockAndAskLowLatency(transform.get());
    if (zeroCopy) offerDeviceManager(*this, transform.get(), name);
    if (!setTypesAndSettings(*this, transform.get(), name)) return retireCandidate(activate, transform.get());
    takeOutputStreamInfo(*this, transform.get());
    CP<IMFMediaEventGenerator> events;
    if (!startStreaming(transform.get(), name) || (async && !takeEventQueue(transform.get(), events, name)))
        return retireCandidate(activate, transform.get());
    readSequenceHeader(transform.get(), sequenceHeader);

    encoder = std::move(transform);
    encoderAsync = async;
    if (encoderAsync) encoderEvents = std::move(events);
    return true;
}
