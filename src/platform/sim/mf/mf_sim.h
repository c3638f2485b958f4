// Simulated Media Foundation H.264 encoder transforms for tests. A test
// describes what an encoder does in a script, adds it to the registry that
// MFTEnumEx lists, runs the program's own operation and reads back what the
// program asked of the encoder:
//
//   auto enc = sim::mf::addEncoder({.friendlyName = L"Fast", .hardware = true,
//                                   .outputType = MF_E_INVALIDMEDIATYPE});
//   sender.pickEncoder();
//   EXPECT_EQ(enc->record().messages.size(), 0u);
//
// Every configuration step can be refused with a chosen status; the
// transform checks the order of the steps and the media types it is given
// as a real encoder would (output type before input type, H.264 out, NV12
// in at the same size, variant types of the settings). Its methods also ask
// the fault plan first, under "IMFTransform::Method" and
// "ICodecAPI::SetValue", so a test can fail the n-th call of any of them.
//
// Streaming: each input picture becomes one output picture after the
// script's hold-back; a synchronous encoder answers ProcessOutput at once,
// an asynchronous one asks for input with METransformNeedInput (one per free
// slot) and announces each picture with METransformHaveOutput, and refuses
// input it did not ask for with MF_E_NOTACCEPTING. Output bytes are the
// script's pictures, or generated Annex-B pictures (an IDR picture first).
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/com_ptr.h"
#include "platform/mfobjects.h"

namespace sim::mf {

struct EncoderScript {
    // Identity in the enumeration.
    std::wstring friendlyName = L"Simulated H.264 Encoder";
    // false: no friendly-name attribute at all (activation objects made
    // with createActivate; the enumeration always names its entries)
    bool named = true;
    bool hardware = false;
    bool async = false;
    // A hardware encoder's adapter (sim::Adapter::luid); unset, it is every
    // adapter's.
    std::optional<LUID> adapter{};

    // Configuration steps: S_OK accepts, anything else is the refusal.
    HRESULT activate = S_OK;
    bool hasAttributes = true;     // GetAttributes yields a store
    bool hasCodecApi = true;       // QueryInterface(ICodecAPI) succeeds
    HRESULT deviceManager = S_OK;  // MFT_MESSAGE_SET_D3D_MANAGER
    HRESULT outputType = S_OK;
    HRESULT inputType = S_OK;
    // MFT_MESSAGE_NOTIFY_BEGIN_STREAMING and ..._START_OF_STREAM; a refused
    // message does nothing (a refused start asks for no input).
    HRESULT beginStreaming = S_OK;
    HRESULT startOfStream = S_OK;
    // ICodecAPI properties refused, each with its status.
    std::vector<std::pair<GUID, HRESULT>> refusedSettings{};
    // Output stream: GetOutputStreamInfo's status, flags and buffer size.
    HRESULT streamInfo = S_OK;
    DWORD outputFlags = 0;
    DWORD outputSize = 1 << 20;
    // MF_MT_MPEG_SEQUENCE_HEADER of the current output type; empty: none.
    std::vector<unsigned char> sequenceHeader = {0, 0, 0, 1, 0x67, 0x64, 0x00, 0x28, 0xAC,
                                                 0, 0, 0, 1, 0x68, 0xEE, 0x3C, 0x80};

    // B-pictures between anchors when nothing sets them (an encoder's own
    // default); each costs a picture of delay and reorders the output.
    int defaultBPictures = 0;
    // Set: CODECAPI_AVEncMPVDefaultBPictureCount takes effect only before the
    // output type, as the H.264 Video Encoder page says it must be set, and
    // a later value is accepted but ignored.
    bool bPicturesReadEarly = false;

    // Streaming. Every input sample is held while its picture is inside,
    // as a real encoder holds it.
    int holdBack = 0;  // pictures kept inside before the first comes out
    // Look-ahead: each input sample is held this many pictures more after
    // its own came out (all of them are let go of when a drain ends). Each
    // GPU texture is read again when its picture comes out and when its
    // sample is let go of; one written meanwhile is counted as rewritten.
    int keepsInputs = 0;
    int inputSlots = 1;  // asynchronous: input requests at start of stream
    // Asynchronous: queue NeedInput and HaveOutput events by themselves.
    // Off, the test queues every event itself with SimEncoder::queueEvent.
    bool autoEvents = true;
    // Output bytes of picture n (cycled); empty: generated pictures.
    std::vector<std::vector<unsigned char>> pictures{};
};

// What the program did with one encoder.
struct EncoderRecord {
    bool activated = false;
    bool released = false;  // the transform was destroyed
    bool shutDown = false;  // IMFShutdown::Shutdown was called (asynchronous only)
    // The transform's own attribute store, where the program writes
    // MF_TRANSFORM_ASYNC_UNLOCK and MF_LOW_LATENCY; null without one.
    CP<IMFAttributes> attributes;
    IUnknown* deviceManager = nullptr;  // the manager offered, if any
    std::vector<MFT_MESSAGE_TYPE> messages;
    CP<IMFMediaType> outputType;  // the last type offered, accepted or not
    CP<IMFMediaType> inputType;
    // Every ICodecAPI::SetValue, in order, accepted or not.
    std::vector<std::pair<GUID, VARIANT>> settings;
    int inputs = 0;   // pictures taken in
    int outputs = 0;  // pictures given out
    std::vector<LONGLONG> inputTimes;
    std::vector<LONGLONG> outputTimes;     // sample time of each output, in the order given out
    int rewrittenWhileHeld = 0;            // GPU textures written while the encoder held them
    std::vector<IUnknown*> inputSurfaces;  // texture of each input, or null for memory
};

class Transform;

// One scripted encoder in the registry.
class SimEncoder {
public:
    explicit SimEncoder(EncoderScript script) : script_(std::move(script)) {}
    EncoderScript& script() { return script_; }
    const EncoderRecord& record() const { return record_; }
    EncoderRecord& mutableRecord() { return record_; }
    // A UINT32 of the transform's attribute store, 0 when missing.
    UINT32 attribute(const GUID& key) const;
    // The value of the last setting of `property`, or null.
    const VARIANT* setting(const GUID& property) const;
    // Queues an event on the activated asynchronous transform (METransformNeedInput,
    // METransformHaveOutput, MEError, ...); false when there is none.
    bool queueEvent(MediaEventType type, HRESULT status = S_OK);
    // The activated transform, while it exists, and its reference count
    // (0 when there is none).
    IMFTransform* transform();
    ULONG transformRefs();

    // For the transform.
    std::mutex lock;
    Transform* live = nullptr;

private:
    EncoderScript script_;
    EncoderRecord record_;
};

// Adds an encoder to the registry MFTEnumEx lists (hardware ones before
// software ones, each group in the order added).
std::shared_ptr<SimEncoder> addEncoder(EncoderScript script = {});
// A new activation object for `encoder`, as MFTEnumEx would list it; the
// caller releases it.
IMFActivate* createActivate(const std::shared_ptr<SimEncoder>& encoder);
// Removes the simulated encoders added so far from the registry.
void clearEncoders();
// Leaves only simulated encoders in the registry (the layer's own x264 and
// openh264 transforms go), so that a test sees exactly the encoders it adds;
// restoreEncoders() brings the layer's own back.
void onlySimulatedEncoders();
void restoreEncoders();

// The Annex-B bytes of generated picture `n`: an IDR picture for n == 0, a
// P picture otherwise.
std::vector<unsigned char> generatedPicture(int n);

}  // namespace sim::mf
