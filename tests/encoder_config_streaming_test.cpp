// A configured simulated encoder streams as the script says: synchronous
// hold-back and drain, asynchronous events and credits, samples of its own
// or the program's.
#include <vector>

#include "encoder_fixture.h"

namespace {

using sim::mf::addEncoder;

// Makes one 60 fps NV12 picture for ProcessInput. Its bytes are never filled in, so a test can
// tell pictures apart by their time alone, not by their content.
CP<IMFSample> inputSample(LONGLONG time) {
    CP<IMFSample> sample;
    CP<IMFMediaBuffer> buffer;
    EXPECT_EQ(MFCreateSample(sample.put()), S_OK);
    EXPECT_EQ(MFCreateMemoryBuffer(1280 * 720 * 3 / 2, buffer.put()), S_OK);
    // A new memory buffer reports a length of 0, whatever its capacity, so the length is set by
    // hand to 1280 * 720 * 3 / 2 = 1,382,400 bytes.
    buffer->SetCurrentLength(1280 * 720 * 3 / 2);
    sample->AddBuffer(buffer.get());
    sample->SetSampleTime(time);
    // Media Foundation counts time in units of 100 ns: 10,000,000 / 60 is 166,666 when rounded
    // down.
    sample->SetSampleDuration(166666);
    return sample;
}

// One ProcessOutput into a program sample of `capacity` bytes (or into the
// encoder's own sample when `capacity` is 0); the bytes, or the status.
HRESULT collect(IMFTransform* encoder, DWORD capacity, std::vector<unsigned char>& bytes, LONGLONG* time = nullptr) {
    // Stays null when `capacity` is 0; the null pointer in `out` then leaves it to the encoder to
    // put a sample there.
    CP<IMFSample> sample;
    if (capacity > 0) {
        CP<IMFMediaBuffer> buffer;
        MFCreateSample(sample.put());
        MFCreateMemoryBuffer(capacity, buffer.put());
        sample->AddBuffer(buffer.get());
    }
    MFT_OUTPUT_DATA_BUFFER out{0, sample.get(), 0, nullptr};
    DWORD status = 0;
    HRESULT hr = encoder->ProcessOutput(0, 1, &out, &status);
    // On failure neither `bytes` nor `time` is written, so both still hold what an earlier call
    // left in them.
    if (FAILED(hr)) return hr;
    CP<IMFSample> got;
    // The encoder's own sample comes with a reference that the caller must release, so it is
    // attached without adding one. A program sample already belongs to `sample`; attaching that
    // pointer as well would release it twice.
    if (capacity == 0) got.attach(out.pSample);
    IMFSample* result = capacity > 0 ? sample.get() : got.get();
    CP<IMFMediaBuffer> contiguous;
    result->ConvertToContiguousBuffer(contiguous.put());
    BYTE* data = nullptr;
    DWORD length = 0;
    contiguous->Lock(&data, nullptr, &length);
    // The bytes are copied because `data` may be used only until Unlock.
    bytes.assign(data, data + length);
    contiguous->Unlock();
    if (time != nullptr) result->GetSampleTime(time);
    return S_OK;
}

// Takes one event off the queue without blocking. Any GetEvent failure gives MEUnknown, which the
// tests read as an empty queue.
MediaEventType nextEvent(IMFMediaEventGenerator* events) {
    CP<IMFMediaEvent> event;
    if (FAILED(events->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.put()))) return MEUnknown;
    MediaEventType type = MEUnknown;
    event->GetType(&type);
    return type;
}

// With `holdBack` at 1 the newest picture stays inside until another follows or a drain is asked
// for. Input 10 alone yields nothing, input 20 releases picture 10, and the drain releases picture
// 20 with no further input.
TEST_F(EncoderTest, SynchronousEncoderHoldsPicturesBackUntilDrained) {
    auto enc = addEncoder({.holdBack = 1, .pictures = {{0, 0, 0, 1, 0x65, 1}, {0, 0, 0, 1, 0x41, 2}}});
    ASSERT_TRUE(configure(enc));
    IMFTransform* t = sender.encoder.get();
    std::vector<unsigned char> bytes;
    ASSERT_EQ(t->ProcessInput(0, inputSample(10).get(), 0), S_OK);
    EXPECT_EQ(collect(t, sender.outputBufferSize, bytes), MF_E_TRANSFORM_NEED_MORE_INPUT);
    ASSERT_EQ(t->ProcessInput(0, inputSample(20).get(), 0), S_OK);
    // One picture is ready: no more input until it is collected.
    EXPECT_EQ(t->ProcessInput(0, inputSample(30).get(), 0), MF_E_NOTACCEPTING);
    LONGLONG time = 0;
    ASSERT_EQ(collect(t, sender.outputBufferSize, bytes, &time), S_OK);
    EXPECT_EQ(bytes, (std::vector<unsigned char>{0, 0, 0, 1, 0x65, 1}));
    EXPECT_EQ(time, 10);
    EXPECT_EQ(collect(t, sender.outputBufferSize, bytes), MF_E_TRANSFORM_NEED_MORE_INPUT);
    ASSERT_EQ(t->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0), S_OK);
    ASSERT_EQ(collect(t, sender.outputBufferSize, bytes, &time), S_OK);
    EXPECT_EQ(bytes, (std::vector<unsigned char>{0, 0, 0, 1, 0x41, 2}));
    EXPECT_EQ(time, 20);
    // The input refused with MF_E_NOTACCEPTING and the collections that gave no picture are not
    // counted.
    EXPECT_EQ(enc->record().inputs, 2);
    EXPECT_EQ(enc->record().outputs, 2);
}

TEST_F(EncoderTest, ProgramSamplesMustHoldThePicture) {
    auto enc = addEncoder({.pictures = {std::vector<unsigned char>(64, 0x41)}});
    ASSERT_TRUE(configure(enc));
    ASSERT_EQ(sender.encoder->ProcessInput(0, inputSample(0).get(), 0), S_OK);
    std::vector<unsigned char> bytes;
    // A buffer that is too small must not cost the picture: the next call, with exactly 64 bytes,
    // still gets it whole.
    EXPECT_EQ(collect(sender.encoder.get(), 16, bytes), MF_E_BUFFERTOOSMALL);
    EXPECT_EQ(collect(sender.encoder.get(), 64, bytes), S_OK);
    EXPECT_EQ(bytes.size(), 64u);
}

TEST_F(EncoderTest, AnEncoderThatProvidesSamplesHandsOutItsOwn) {
    auto enc = addEncoder({.outputFlags = MFT_OUTPUT_STREAM_PROVIDES_SAMPLES});
    ASSERT_TRUE(configure(enc));
    EXPECT_TRUE(sender.encoderProvidesSamples);
    ASSERT_EQ(sender.encoder->ProcessInput(0, inputSample(0).get(), 0), S_OK);
    std::vector<unsigned char> bytes;
    ASSERT_EQ(collect(sender.encoder.get(), 0, bytes), S_OK);
    // No `pictures` are scripted here, so the encoder makes its own, numbered from 0.
    EXPECT_EQ(bytes, sim::mf::generatedPicture(0));
}

// Two input slots mean two requests up front, and each accepted input uses one up. A slot becomes
// free when its picture is collected, not when the input is taken.
TEST_F(EncoderTest, AsynchronousEncoderAsksForInputAndAnnouncesOutput) {
    auto enc = addEncoder({.async = true, .inputSlots = 2});
    ASSERT_TRUE(configure(enc));
    IMFTransform* t = sender.encoder.get();
    IMFMediaEventGenerator* events = sender.encoderEvents.get();
    EXPECT_EQ(nextEvent(events), METransformNeedInput);
    EXPECT_EQ(nextEvent(events), METransformNeedInput);
    EXPECT_EQ(nextEvent(events), MEUnknown);  // empty queue: no wait

    ASSERT_EQ(t->ProcessInput(0, inputSample(1).get(), 0), S_OK);
    ASSERT_EQ(t->ProcessInput(0, inputSample(2).get(), 0), S_OK);
    // Both requests are used up.
    EXPECT_EQ(t->ProcessInput(0, inputSample(3).get(), 0), MF_E_NOTACCEPTING);
    EXPECT_EQ(nextEvent(events), METransformHaveOutput);
    EXPECT_EQ(nextEvent(events), METransformHaveOutput);
    std::vector<unsigned char> bytes;
    ASSERT_EQ(collect(t, sender.outputBufferSize, bytes), S_OK);
    EXPECT_EQ(bytes, sim::mf::generatedPicture(0));
    // Collecting frees a slot, which the encoder asks to fill.
    EXPECT_EQ(nextEvent(events), METransformNeedInput);

    // Events a test scripts itself arrive in order behind the others.
    EXPECT_TRUE(enc->queueEvent(MEError, E_FAIL));
    EXPECT_EQ(nextEvent(events), MEError);
}

// With `autoEvents` off the encoder starts without a request, so input is refused until the test
// queues one. The accepted input then announces no output by itself.
TEST_F(EncoderTest, AsynchronousEncoderWithScriptedEventsOnly) {
    auto enc = addEncoder({.async = true, .autoEvents = false});
    ASSERT_TRUE(configure(enc));
    EXPECT_EQ(nextEvent(sender.encoderEvents.get()), MEUnknown);
    EXPECT_EQ(sender.encoder->ProcessInput(0, inputSample(0).get(), 0), MF_E_NOTACCEPTING);
    ASSERT_TRUE(enc->queueEvent(METransformNeedInput));
    EXPECT_EQ(nextEvent(sender.encoderEvents.get()), METransformNeedInput);
    EXPECT_EQ(sender.encoder->ProcessInput(0, inputSample(0).get(), 0), S_OK);
    EXPECT_EQ(nextEvent(sender.encoderEvents.get()), MEUnknown);
}

}  // namespace
