// The IUnknown part of the IMFAsyncCallback objects the program hands to
// Media Foundation: a reference count that deletes the object when the
// last holder lets go (on whichever thread that is, an encoder's own as
// often as not), and no wishes about where Invoke runs. A callback adds
// its Invoke and what it keeps.
#pragma once

#include <atomic>

#include "platform/mfobjects.h"

class AsyncCallback : public IMFAsyncCallback {
public:
    AsyncCallback(const AsyncCallback&) = delete;
    AsyncCallback& operator=(const AsyncCallback&) = delete;

    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IMFAsyncCallback) {
            *object = static_cast<IMFAsyncCallback*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT GetParameters(DWORD*, DWORD*) override { return E_NOTIMPL; }

protected:
    // Made with one reference, its maker's.
    AsyncCallback() = default;
    virtual ~AsyncCallback() = default;

private:
    std::atomic<ULONG> references_{1};
};
