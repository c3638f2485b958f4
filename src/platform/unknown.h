// IUnknown: reference-counted objects found by interface GUID. On Windows
// the system's; elsewhere ours, from which every interface of our layer
// derives, so CP<T> and the tests can see each AddRef and Release.
#pragma once

#include "platform/interface_id.h"

#ifdef _WIN32
#include <unknwn.h>
#else

#include <atomic>

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

template <>
struct InterfaceId<IUnknown> {
    static constexpr const IID& value = IID_IUnknown;
};

namespace platform {

// Reference counting and QueryInterface for the layer's own objects. A class
// lists the interfaces it answers to: ComObject<Impl, IFoo, IBar>. The count
// is atomic because encoder threads hold references to samples and textures.
template <typename... Interfaces>
class ComObject : public Interfaces... {
public:
    ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (riid == IID_IUnknown) {
            *object = static_cast<IUnknown*>(static_cast<First*>(this));
            AddRef();
            return S_OK;
        }
        if (findInterface<Interfaces...>(riid, object)) {
            AddRef();
            return S_OK;
        }
        return queryExtra(riid, object);
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    ULONG refCount() const { return refs_.load(); }

protected:
    ~ComObject() override = default;
    // Further interfaces an object answers to (for example an interface's
    // base interfaces); the reference is added by the override.
    virtual HRESULT queryExtra(REFIID, void**) { return E_NOINTERFACE; }

private:
    template <typename T, typename...>
    struct FirstOf {
        using type = T;
    };
    using First = typename FirstOf<Interfaces...>::type;

    template <typename I, typename... Rest>
    bool findInterface(REFIID riid, void** object) {
        if (riid == iidOf<I>()) {
            *object = static_cast<I*>(this);
            return true;
        }
        if constexpr (sizeof...(Rest) > 0) return findInterface<Rest...>(riid, object);
        return false;
    }

    std::atomic<ULONG> refs_{1};
};

}  // namespace platform

#endif  // _WIN32
