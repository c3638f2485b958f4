#include <algorithm>

#include "app/log.h"
#include "app/sender.h"
#include "encode/encoder_name.h"
#include "encode/encoder_release.h"
#include "encode/encoder_settings.h"
#include "encode/mf_constants.h"
#include "encode/output_buffer.h"

namespace {

void setGeometry(IMFMediaType* type, int width, int height, int fps) {
    MFSetAttributeSize(type, MF_MT_FRAME_SIZE, static_cast<UINT32>(width), static_cast<UINT32>(height));
    MFSetAttributeRatio(type, MF_MT_FRAME_RATE, static_cast<UINT32>(fps), 1);
    MFSetAttributeRatio(type, MF_MT_PIXEL_ASPECT_RATIO, 1, 1);
}

// BT.709 limited range on both sides, as the converter writes it, so the
// encoder converts nothing and the stream's VUI says what the pixels are.
void setColour(IMFMediaType* type) {
    type->SetUINT32(MF_MT_VIDEO_PRIMARIES, MFVideoPrimaries_BT709);
    type->SetUINT32(MF_MT_TRANSFER_FUNCTION, MFVideoTransFunc_709);
    type->SetUINT32(MF_MT_YUV_MATRIX, MFVideoTransferMatrix_BT709);
    type->SetUINT32(MF_MT_VIDEO_NOMINAL_RANGE, MFNominalRange_16_235);
}

// The H.264 output: progressive High profile at the picture size and rate.
HRESULT setOutputType(IMFTransform* transform, const Options& options, int width, int height) {
    CP<IMFMediaType> type;
    // Without a type object there is nothing to hand over: a null type
    // would clear the transform's output type instead of setting one.
    if (HRESULT hr = MFCreateMediaType(type.put()); FAILED(hr)) return hr;
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_H264);
    type->SetUINT32(MF_MT_AVG_BITRATE, static_cast<UINT32>(options.bitrate) * 1000u);
    type->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive);
    setGeometry(type.get(), width, height, options.fps);
    type->SetUINT32(MF_MT_MPEG2_PROFILE, eAVEncH264VProfile_High);
    setColour(type.get());
    return transform->SetOutputType(0, type.get(), 0);
}

// The NV12 input at the same size and rate.
HRESULT setInputType(IMFTransform* transform, const Options& options, int width, int height) {
    CP<IMFMediaType> type;
    if (HRESULT hr = MFCreateMediaType(type.put()); FAILED(hr)) return hr;
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_NV12);
    type->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive);
    setGeometry(type.get(), width, height, options.fps);
    setColour(type.get());
    return transform->SetInputType(0, type.get(), 0);
}

// The parameter sets the encoder announces in its current output type, or
// nothing; a blob that cannot be read is dropped rather than sent as zeros.
void readSequenceHeader(IMFTransform* transform, std::vector<unsigned char>& header) {
    CP<IMFMediaType> current;
    if (FAILED(transform->GetOutputCurrentType(0, current.put())) || !current) return;
    UINT32 size = 0;
    if (FAILED(current->GetBlobSize(MF_MT_MPEG_SEQUENCE_HEADER, &size)) || size == 0) return;
    header.resize(size);
    UINT32 got = 0;
    if (FAILED(current->GetBlob(MF_MT_MPEG_SEQUENCE_HEADER, header.data(), size, &got))) {
        header.clear();
        return;
    }
    header.resize(std::min(got, size));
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

    UINT32 async = 0;
    {
        CP<IMFAttributes> attributes;
        if (SUCCEEDED(transform->GetAttributes(attributes.put())) && attributes) {
            if (FAILED(attributes->GetUINT32(kAsync, &async))) async = 0;
            // An asynchronous transform refuses every call until unlocked.
            if (async != 0) attributes->SetUINT32(kAsyncUnlock, 1);
            attributes->SetUINT32(kMfLowLatency, 1);
        }
    }

    if (zeroCopy) {
        HRESULT hr = transform->ProcessMessage(MFT_MESSAGE_SET_D3D_MANAGER,
                                               reinterpret_cast<ULONG_PTR>(deviceManager.get()));
        if (FAILED(hr)) {
            // Pictures go through system memory from now on, for this
            // candidate and every later one.
            logf("  %s: does not take GPU textures; using the readback path", name);
            zeroCopy = false;
        }
    }

    CP<ICodecAPI> codec;
    if (FAILED(transform->QueryInterface(kIidCodecApi, codec.putVoid()))) codec.reset();
    if (codec) applyEarlySettings(codec.get());

    // The output type comes first: an encoder derives what input it can
    // take from the output it has to make.
    if (HRESULT hr = setOutputType(transform.get(), options, pictureWidth, pictureHeight); FAILED(hr)) {
        logf("  %s: output type rejected (0x%08lx)", name, statusText(hr));
        return retireCandidate(activate, transform.get());
    }

    if (codec) applyEncoderSettings(codec.get(), options);
    codec.reset();

    if (HRESULT hr = setInputType(transform.get(), options, pictureWidth, pictureHeight); FAILED(hr)) {
        logf("  %s: input type rejected (0x%08lx)", name, statusText(hr));
        return retireCandidate(activate, transform.get());
    }

    MFT_OUTPUT_STREAM_INFO info{};
    if (FAILED(transform->GetOutputStreamInfo(0, &info))) info = MFT_OUTPUT_STREAM_INFO{};
    encoderProvidesSamples =
        (info.dwFlags & (MFT_OUTPUT_STREAM_PROVIDES_SAMPLES | MFT_OUTPUT_STREAM_CAN_PROVIDE_SAMPLES)) != 0;
    outputBufferSize = std::max<UINT32>(info.cbSize, kMinOutputBufferSize);

    // An encoder may accept each setting alone and still find the whole
    // unworkable (a rate of 0, or one it cannot represent); it says so when
    // streaming starts. Such a candidate would fail every picture, so it is
    // passed over here and the next one gets its chance. Both messages are
    // optional for a transform to handle: E_NOTIMPL is no refusal.
    transform->ProcessMessage(MFT_MESSAGE_COMMAND_FLUSH, 0);
    for (MFT_MESSAGE_TYPE start : {MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, MFT_MESSAGE_NOTIFY_START_OF_STREAM}) {
        if (HRESULT hr = transform->ProcessMessage(start, 0); FAILED(hr) && hr != E_NOTIMPL) {
            logf("  %s: cannot start streaming (0x%08lx)", name, statusText(hr));
            return retireCandidate(activate, transform.get());
        }
    }

    // An asynchronous encoder speaks only through its event queue; without
    // one it could never be served.
    CP<IMFMediaEventGenerator> events;
    if (async != 0) {
        HRESULT hr = transform->QueryInterface(IID_IMFMediaEventGenerator, events.putVoid());
        if (FAILED(hr) || !events) {
            logf("  %s: asynchronous but without an event queue (0x%08lx)", name,
                 statusText(FAILED(hr) ? hr : E_NOINTERFACE));
            return retireCandidate(activate, transform.get());
        }
    }

    readSequenceHeader(transform.get(), sequenceHeader);

    encoder = std::move(transform);
    encoderAsync = async != 0;
    if (encoderAsync) encoderEvents = std::move(events);
    return true;
}
