// The layer's tracked sample as Microsoft's page describes it: one owner,
// told once when every other reference is gone, with the sample as the
// result's object; the sample goes when the owner keeps no reference.
#include <gtest/gtest.h>

#include <atomic>

#include "app/com_ptr.h"
#include "platform/tracked_sample.h"
#include "platform/unknown.h"

namespace {

class CountingOwner final : public platform::ComObject<IMFAsyncCallback> {
public:
    HRESULT GetParameters(DWORD*, DWORD*) override { return E_NOTIMPL; }
    HRESULT Invoke(IMFAsyncResult* result) override {
        ++calls;
        CP<IUnknown> object;
        if (SUCCEEDED(result->GetObject(object.put())) && object) {
            CP<IMFSample> sample;
            gotSample = SUCCEEDED(object->QueryInterface(IID_IMFSample, sample.putVoid()));
        }
        return S_OK;
    }
    std::atomic<int> calls{0};
    bool gotSample = false;
};

TEST(TrackedSample, TheOwnerIsToldOnceWhenEveryOtherReferenceIsGone) {
    CP<CountingOwner> owner;
    owner.attach(new CountingOwner());
    CP<IMFTrackedSample> tracked;
    ASSERT_EQ(MFCreateTrackedSample(tracked.put()), S_OK);
    ASSERT_EQ(tracked->SetAllocator(owner.get(), nullptr), S_OK);
    EXPECT_EQ(tracked->SetAllocator(owner.get(), nullptr), MF_E_NOTACCEPTING);
    CP<IMFSample> sample;
    ASSERT_EQ(tracked->QueryInterface(IID_IMFSample, sample.putVoid()), S_OK);
    // An encoder's reference, then ours go.
    IMFSample* encoders = sample.get();
    encoders->AddRef();
    tracked.reset();
    sample.reset();
    EXPECT_EQ(owner->calls, 0) << "the encoder still holds it";
    encoders->Release();
    EXPECT_EQ(owner->calls, 1);
    EXPECT_TRUE(owner->gotSample);
    EXPECT_EQ(owner->refCount(), 1u) << "the sample let go of its owner";
}

}  // namespace
