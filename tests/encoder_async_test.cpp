// The asynchronous x264 transform through its events, as the program's
// output pump sees it: input requests per free slot, one output event per
// picture, its own output samples, and the unlock it needs first.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "encoder_harness.h"
#include "h264_decoder.h"
#include "platform/linux/encoders/async_encoder_transform.h"
#include "platform/linux/encoders/encoder_transforms.h"

namespace {

// Taken from the transform itself, so the counts expected below follow its slot number instead of
// repeating it.
constexpr std::size_t kSlots = platform::mf::AsyncEncoderTransform::kInputSlots;

// Declared ahead because atLeast calls it before its definition.
std::size_t count(const std::vector<MediaEventType>& events, MediaEventType type);

// The events queued until `done` holds for them (or five seconds passed),
// and any that follow within `settle`, by type; so a test sees both what
// came and that nothing more came.
std::vector<MediaEventType> collectEvents(IMFMediaEventGenerator* events,
                                          const std::function<bool(const std::vector<MediaEventType>&)>& done,
                                          std::chrono::milliseconds settle = std::chrono::milliseconds(50)) {
    std::vector<MediaEventType> seen;
    // One deadline serves two phases: at first it limits the wait for `done`, then it is moved to
    // end the settle time. Running out of time is no error here; the caller gets what came, and
    // its own expectations fail on that.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool settling = false;
    while (std::chrono::steady_clock::now() < deadline) {
        // `done` is asked before the first fetch too, so a predicate that accepts an empty list
        // starts the settle time at once. Once it has held it is not asked again, otherwise the
        // deadline would keep moving and the loop might not end.
        if (!settling && done(seen)) {
            settling = true;
            deadline = std::chrono::steady_clock::now() + settle;
        }
        CP<IMFMediaEvent> event;
        // A blocking GetEvent would hang on an empty queue and the deadline would not be looked
        // at. A failure of whatever kind counts as "nothing yet" and is retried a millisecond
        // later.
        if (FAILED(events->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.put()))) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        MediaEventType type = MEUnknown;
        event->GetType(&type);
        seen.push_back(type);
    }
    return seen;
}

// Captures by value, because the returned function outlives this call. More than `n` events
// satisfy it as well; that there are no more is for the caller to check on the collected list.
std::function<bool(const std::vector<MediaEventType>&)> atLeast(MediaEventType type, std::size_t n) {
    return [type, n](const std::vector<MediaEventType>& seen) { return count(seen, type) >= n; };
}

std::size_t count(const std::vector<MediaEventType>& events, MediaEventType type) {
    return static_cast<std::size_t>(std::count(events.begin(), events.end(), type));
}

TEST(AsyncEncoder, IsLockedUntilUnlocked) {
    CP<IMFTransform> t;
    ASSERT_EQ(platform::mf::createAsyncX264Transform(1, t.put()), S_OK);
    CP<IMFAttributes> attributes;
    // The attributes must be reachable while the transform is locked, since the unlock is set
    // through them.
    ASSERT_EQ(t->GetAttributes(attributes.put()), S_OK);
    UINT32 async = 0;
    EXPECT_EQ(attributes->GetUINT32(MF_TRANSFORM_ASYNC, &async), S_OK);
    EXPECT_EQ(async, 1u);
    CP<IMFMediaType> type;
    // The type is left empty on purpose. While locked the call must fail for the lock, and after
    // the unlock the same call must fail for the type, so the two error codes tell which check
    // answered.
    MFCreateMediaType(type.put());
    EXPECT_EQ(t->SetOutputType(0, type.get(), 0), MF_E_TRANSFORM_ASYNC_LOCKED);
    EXPECT_EQ(t->ProcessMessage(MFT_MESSAGE_NOTIFY_START_OF_STREAM, 0), MF_E_TRANSFORM_ASYNC_LOCKED);
    MFT_OUTPUT_STREAM_INFO info{};
    EXPECT_EQ(t->GetOutputStreamInfo(0, &info), MF_E_TRANSFORM_ASYNC_LOCKED);
    attributes->SetUINT32(MF_TRANSFORM_ASYNC_UNLOCK, 1);
    EXPECT_EQ(t->SetOutputType(0, type.get(), 0), MF_E_INVALIDMEDIATYPE) << "unlocked, the type itself is judged";
}

TEST(AsyncEncoder, TakesNoPictureBeforeTheStreamStarts) {
    CP<IMFTransform> t;
    ASSERT_EQ(platform::mf::createAsyncX264Transform(2, t.put()), S_OK);
    CP<IMFAttributes> attributes;
    ASSERT_EQ(t->GetAttributes(attributes.put()), S_OK);
    attributes->SetUINT32(MF_TRANSFORM_ASYNC_UNLOCK, 1);
    // The types alone: the program sends the start of the stream at once,
    // and this is what comes before it.
    EncoderOptions o;
    // Output type first, then input type: the H.264 encoder transform takes its input type only
    // once the output type is set.
    for (bool output : {true, false}) {
        CP<IMFMediaType> type;
        ASSERT_EQ(MFCreateMediaType(type.put()), S_OK);
        type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
        type->SetGUID(MF_MT_SUBTYPE, output ? MFVideoFormat_H264 : MFVideoFormat_NV12);
        MFSetAttributeSize(type.get(), MF_MT_FRAME_SIZE, o.width, o.height);
        MFSetAttributeRatio(type.get(), MF_MT_FRAME_RATE, o.fps, 1);
        ASSERT_EQ(output ? t->SetOutputType(0, type.get(), 0) : t->SetInputType(0, type.get(), 0), S_OK);
    }
    ASSERT_EQ(t->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0), S_OK);
    EncoderUnderTest e;
    // attach takes over a reference without adding one, so the extra one is made first; `t` and
    // `e.transform` then release one each.
    t->AddRef();
    e.transform.attach(t.get());
    ASSERT_EQ(t->QueryInterface(IID_IMFMediaEventGenerator, e.events.putVoid()), S_OK);

    // The predicate holds for the empty list, so this simply listens for the 50 ms settle time and
    // returns whatever arrived.
    EXPECT_TRUE(collectEvents(e.events.get(), [](const auto&) { return true; }).empty()) << "nothing is asked for";
    // No input request is outstanding, so the picture is refused and takes no slot; the full set
    // of requests expected after the start confirms that.
    EXPECT_EQ(submitPicture(e, desktopPicture(o.width, o.height, 0), o.width, o.height, true, 0, o.fps),
              MF_E_NOTACCEPTING);
    ASSERT_EQ(t->ProcessMessage(MFT_MESSAGE_NOTIFY_START_OF_STREAM, 0), S_OK);
    EXPECT_EQ(collectEvents(e.events.get(), atLeast(METransformNeedInput, kSlots)),
              std::vector<MediaEventType>(kSlots, METransformNeedInput));
}

TEST(AsyncEncoder, AsksOncePerFreeSlotAndAnnouncesEachPicture) {
    CP<IMFTransform> t;
    ASSERT_EQ(platform::mf::createAsyncX264Transform(2, t.put()), S_OK);
    EncoderUnderTest e;
    EncoderOptions o;
    ASSERT_EQ(configureLikeTheProgram(t.get(), o, nullptr, e, nullptr), S_OK);
    ASSERT_TRUE(e.async);
    ASSERT_TRUE(e.events);
    EXPECT_TRUE(e.providesSamples);

    // The program's configuration ends with the start of the stream.
    std::vector<MediaEventType> start = collectEvents(e.events.get(), atLeast(METransformNeedInput, kSlots));
    // Comparing the whole list checks number and kind together: a missing request, an extra one or
    // an event of another type all fail.
    EXPECT_EQ(start, std::vector<MediaEventType>(kSlots, METransformNeedInput)) << "one request per slot, no more";

    // One picture for each request received. The index is both the picture's content and its place
    // in time, which the sample times are checked against further down.
    for (std::size_t i = 0; i < kSlots; ++i)
        ASSERT_EQ(submitPicture(e, desktopPicture(o.width, o.height, static_cast<int>(i)), o.width, o.height, true,
                                static_cast<int>(i), o.fps),
                  S_OK);

    // Output events and new requests come from the encoder's progress and may interleave, so the
    // wait is for both counts and their order is left open.
    std::vector<MediaEventType> after = collectEvents(e.events.get(), [](const std::vector<MediaEventType>& seen) {
        return count(seen, METransformHaveOutput) >= kSlots && count(seen, METransformNeedInput) >= kSlots;
    });
    EXPECT_EQ(count(after, METransformHaveOutput), kSlots);
    EXPECT_EQ(count(after, METransformNeedInput), kSlots) << "each encoded picture frees its slot";

    // The encoder's own samples, in order, carrying time and the clean point.
    for (std::size_t i = 0; i < kSlots; ++i) {
        // pSample stays null going in, because this transform supplies the sample itself; after
        // the call it must point to one.
        MFT_OUTPUT_DATA_BUFFER out{};
        DWORD status = 0;
        ASSERT_EQ(t->ProcessOutput(0, 1, &out, &status), S_OK);
        ASSERT_NE(out.pSample, nullptr);
        CP<IMFSample> sample;
        // ProcessOutput hands its reference to the caller. Attaching it lets CP release it at the
        // end of the round.
        sample.attach(out.pSample);
        LONGLONG time = -1;
        sample->GetSampleTime(&time);
        // Sample times are in units of 100 ns, rounded down: at 60 pictures a second picture 0 has
        // time 0, picture 1 has 166666 and picture 2 has 333333.
        EXPECT_EQ(time, static_cast<LONGLONG>(i) * 10000000 / o.fps);
        // Neither 0 nor 1, so a sample without the attribute fails the check instead of passing as
        // "no clean point".
        UINT32 clean = 9;
        sample->GetUINT32(MFSampleExtension_CleanPoint, &clean);
        EXPECT_EQ(clean, i == 0 ? 1u : 0u);
    }
    MFT_OUTPUT_DATA_BUFFER none{};
    DWORD status = 0;
    // After one sample per output event nothing may be left over; an asynchronous caller must not
    // get more samples than were announced.
    EXPECT_EQ(t->ProcessOutput(0, 1, &none, &status), MF_E_TRANSFORM_NEED_MORE_INPUT);
}

TEST(AsyncEncoder, DrainGivesOutWhatItHoldsThenReportsDone) {
    CP<IMFTransform> t;
    ASSERT_EQ(platform::mf::createAsyncX264Transform(2, t.put()), S_OK);
    EncoderUnderTest e;
    EncoderOptions o;
    ASSERT_EQ(configureLikeTheProgram(t.get(), o, nullptr, e, nullptr), S_OK);
    // Takes the opening requests off the queue, so the list collected after the drain holds later
    // events only.
    collectEvents(e.events.get(), atLeast(METransformNeedInput, kSlots));
    ASSERT_EQ(submitPicture(e, desktopPicture(o.width, o.height, 0), o.width, o.height, false, 0, o.fps), S_OK);
    // Sent straight after the picture, without waiting for its output, so the drain has to wait
    // for a picture that may still be in the encoder.
    ASSERT_EQ(t->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0), S_OK);
    std::vector<MediaEventType> events = collectEvents(e.events.get(), atLeast(METransformDrainComplete, 1));
    auto output = std::find(events.begin(), events.end(), METransformHaveOutput);
    auto done = std::find(events.begin(), events.end(), METransformDrainComplete);
    ASSERT_NE(output, events.end());
    ASSERT_NE(done, events.end());
    // Both are iterators into the same list, so "less than" means the output was announced earlier
    // than the end of the drain. A program that stops at the drain event would lose a picture
    // announced after it.
    EXPECT_LT(output, done);
}

TEST(AsyncEncoder, GoesAwayWithPicturesStillInside) {
    CP<IMFTransform> t;
    ASSERT_EQ(platform::mf::createAsyncX264Transform(1, t.put()), S_OK);
    EncoderUnderTest e;
    EncoderOptions o;
    o.width = 1280;
    o.height = 720;
    ASSERT_EQ(configureLikeTheProgram(t.get(), o, nullptr, e, nullptr), S_OK);
    collectEvents(e.events.get(), atLeast(METransformNeedInput, kSlots));
    // A large picture in a surface buffer and one in memory, so that the
    // encoder thread still holds them when the transform goes.
    CP<IMFSample> samples[2];
    // The last argument keeps a reference to the submitted sample in `samples`, so its count can
    // still be read once the transform is gone.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(
            submitPicture(e, desktopPicture(o.width, o.height, i), o.width, o.height, i == 0, i, o.fps, &samples[i]),
            S_OK);
    // The harness lets go of its event and transform references first, so that the reset of `t`
    // drops the last one the test holds.
    e.events.reset();
    e.transform.reset();
    t.reset();  // joins the encoder thread and releases the pictures it held
    for (CP<IMFSample>& sample : samples) {
        // Our reference is the only one left: the transform released its own.
        sample->AddRef();
        // AddRef and Release are paired just to read the count: Release returns what remains,
        // which is 1 for the reference in `samples`.
        EXPECT_EQ(sample->Release(), 1u);
    }
}

}  // namespace
