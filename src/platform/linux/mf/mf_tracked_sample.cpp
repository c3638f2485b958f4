// Tracked samples: a sample that tells its owner when every other
// reference to it is gone, so that the owner may write into what it holds
// again (the texture of a picture an encoder has let go of).
#include <mutex>

#include "platform/faults.h"
#include "platform/linux/mf/mf_sample.h"
#include "platform/tracked_sample.h"

namespace platform::mf {
namespace {

// The result the owner's callback gets: the sample as its object. It holds
// the reference the sample kept to itself, and lets go of it when the
// result goes, unless the owner took a reference of its own meanwhile.
class SampleReleased final : public ComObject<IMFAsyncResult> {
public:
    SampleReleased(IUnknown* sample, IUnknown* state) : sample_(sample), state_(state) {}
    HRESULT GetState(IUnknown** state) override {
        if (state == nullptr) return E_POINTER;
        *state = state_;
        if (state_ == nullptr) return E_POINTER;
        state_->AddRef();
        return S_OK;
    }
    HRESULT GetStatus() override { return S_OK; }
    HRESULT SetStatus(HRESULT) override { return S_OK; }
    HRESULT GetObject(IUnknown** object) override {
        if (object == nullptr) return E_POINTER;
        sample_->AddRef();
        *object = sample_;
        return S_OK;
    }
    IUnknown* GetStateNoAddRef() override { return state_; }

protected:
    ~SampleReleased() override {
        if (state_ != nullptr) state_->Release();
        sample_->Release();
    }

private:
    IUnknown* sample_;
    IUnknown* state_;
};

class TrackedSample final : public Sample, public IMFTrackedSample {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override { return Sample::QueryInterface(riid, object); }
    ULONG AddRef() override { return Sample::AddRef(); }
    // The count falls to the sample's own reference: the owner is told.
    // Only one releaser sees that count, whichever thread it is on.
    ULONG Release() override {
        IMFAsyncCallback* owner = nullptr;
        IUnknown* state = nullptr;
        {
            std::lock_guard<std::mutex> hold(ownerLock_);
            if (owner_ != nullptr && refCount() == 2) {
                std::swap(owner, owner_);
                std::swap(state, state_);
            }
        }
        const ULONG left = Sample::Release();
        if (owner != nullptr) {
            // The result takes over the sample's reference to itself.
            auto* result = new SampleReleased(static_cast<IMFSample*>(this), state);
            owner->Invoke(result);
            owner->Release();
            result->Release();
        }
        return left;
    }

    HRESULT SetAllocator(IMFAsyncCallback* allocator, IUnknown* state) override {
        if (allocator == nullptr) return E_POINTER;
        if (HRESULT hr = faults::hit("IMFTrackedSample::SetAllocator")) return hr;
        std::lock_guard<std::mutex> hold(ownerLock_);
        if (owner_ != nullptr) return MF_E_NOTACCEPTING;
        Sample::AddRef();  // the sample's reference to itself
        allocator->AddRef();
        if (state != nullptr) state->AddRef();
        owner_ = allocator;
        state_ = state;
        return S_OK;
    }

protected:
    ~TrackedSample() override {
        if (owner_ != nullptr) owner_->Release();
        if (state_ != nullptr) state_->Release();
    }
    HRESULT queryExtra(REFIID riid, void** object) override {
        if (riid == kIidTrackedSample) {
            *object = static_cast<IMFTrackedSample*>(this);
            Sample::AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }

private:
    std::mutex ownerLock_;
    IMFAsyncCallback* owner_ = nullptr;
    IUnknown* state_ = nullptr;
};

}  // namespace
}  // namespace platform::mf

HRESULT MFCreateTrackedSample(IMFTrackedSample** sample) {
    if (sample == nullptr) return E_POINTER;
    *sample = nullptr;
    if (HRESULT hr = platform::faults::hit("MFCreateTrackedSample")) return hr;
    *sample = new platform::mf::TrackedSample();
    return S_OK;
}
