// The encoder wake holds the event generator while its request is out: a
// request that completes after everyone else let go of the encoder (its
// worker still finishing a picture, as an encoder's thread may) reaches a
// live generator, and the generator goes once the request is over. Clean
// under AddressSanitizer: without the reference the completion would call
// EndGetEvent on a generator that is gone.
#include <gtest/gtest.h>

#include <memory>

#include "app/com_ptr.h"
#include "encode/encoder_wake.h"
#include "platform/linux/mf/mf_events.h"
#include "platform/unknown.h"

namespace {

// A generator whose queue its worker (the test) shares, so that the worker
// can complete a request after the generator itself has gone.
class SharedQueueGenerator final : public platform::ComObject<IMFMediaEventGenerator> {
public:
    SharedQueueGenerator(std::shared_ptr<platform::mf::EventQueue> queue, bool& gone)
        : queue_(std::move(queue)), gone_(gone) {}
    HRESULT GetEvent(DWORD flags, IMFMediaEvent** event) override { return queue_->getEvent(flags, event); }
    HRESULT BeginGetEvent(IMFAsyncCallback* callback, IUnknown* state) override {
        return queue_->beginGetEvent(callback, state);
    }
    HRESULT EndGetEvent(IMFAsyncResult* result, IMFMediaEvent** event) override {
        return queue_->endGetEvent(result, event);
    }
    HRESULT QueueEvent(MediaEventType type, REFGUID extended, HRESULT status, const PROPVARIANT* value) override {
        return queue_->queueEvent(type, extended, status, value);
    }

protected:
    ~SharedQueueGenerator() override { gone_ = true; }

private:
    std::shared_ptr<platform::mf::EventQueue> queue_;
    bool& gone_;
};

TEST(EncoderWakeReference, ARequestCompletedAfterTheEncoderWasReleasedReachesALiveGenerator) {
    auto worker = std::make_shared<platform::mf::EventQueue>();
    bool gone = false;
    CP<IMFMediaEventGenerator> generator;
    generator.attach(new SharedQueueGenerator(worker, gone));
    EncoderWake wake;
    CP<IMFMediaEvent> event;
    ASSERT_FALSE(wake.take(generator.get(), event));
    ASSERT_TRUE(wake.requestOut());

    // The program lets go of its encoder; the worker completes the request
    // afterwards. (The wake's own reference keeps `raw` valid.)
    IMFMediaEventGenerator* raw = generator.get();
    generator.reset();
    EXPECT_FALSE(gone) << "held while the request is out";
    ASSERT_EQ(worker->queue(METransformHaveOutput), S_OK);
    EXPECT_FALSE(gone) << "held until the event is taken";

    // The event is taken from the generator nobody else holds any more.
    ASSERT_TRUE(wake.take(raw, event)) << "the event that arrived is handed over";
    MediaEventType type = MEUnknown;
    ASSERT_TRUE(event);
    event->GetType(&type);
    EXPECT_EQ(type, METransformHaveOutput);
    EXPECT_TRUE(gone) << "let go of once the request is over";
}

TEST(EncoderWakeReference, AWakeThatGoesWithARequestOutLeavesTheGeneratorToTheRequest) {
    auto worker = std::make_shared<platform::mf::EventQueue>();
    bool gone = false;
    CP<IMFMediaEventGenerator> generator;
    generator.attach(new SharedQueueGenerator(worker, gone));
    {
        EncoderWake wake;
        CP<IMFMediaEvent> event;
        ASSERT_FALSE(wake.take(generator.get(), event));
        generator.reset();
    }
    EXPECT_FALSE(gone) << "the request still needs it";
    // The request completes on the worker's thread; the generator goes then.
    ASSERT_EQ(worker->queue(METransformNeedInput), S_OK);
    EXPECT_TRUE(gone);
}

}  // namespace
