#include "encode/ring_release.h"

#include <atomic>

#include "app/mf_library.h"
#include "encode/async_callback.h"
#include "platform/tracked_sample.h"

// Told on whatever thread lets go of the sample last (an encoder's own),
// so the one thing it shares with the main thread is an atomic flag. Its
// own reference count keeps it alive for a sample released after the
// Sender has gone.
class RingRelease::Owner final : public AsyncCallback {
public:
    // The result's object is the sample; nothing of it is kept.
    HRESULT Invoke(IMFAsyncResult*) override {
        held = false;
        return S_OK;
    }

    std::atomic<bool> held{false};

private:
    ~Owner() override = default;
};

RingRelease::~RingRelease() {
    for (Owner* owner : owners_)
        if (owner != nullptr) owner->Release();
}

bool RingRelease::trackedSample(int index, CP<IMFSample>& sample) {
    sample.reset();
    const MFCreateTrackedSampleFunction create = mediaFoundation().createTrackedSample;
    if (!tracking_ || create == nullptr || index < 0 || index >= kRingSize) {
        tracking_ = false;
        return false;
    }
    if (owners_[index] == nullptr) owners_[index] = new Owner();
    CP<IMFTrackedSample> tracked;
    if (FAILED(create(tracked.put())) || !tracked || FAILED(tracked->QueryInterface(IID_IMFSample, sample.putVoid()))) {
        sample.reset();
        tracking_ = false;
        return false;
    }
    owners_[index]->held = true;
    if (FAILED(tracked->SetAllocator(owners_[index], nullptr))) {
        owners_[index]->held = false;
        sample.reset();
        tracking_ = false;
        return false;
    }
    return true;
}

bool RingRelease::held(int index) const {
    return index >= 0 && index < kRingSize && owners_[index] != nullptr && owners_[index]->held;
}
