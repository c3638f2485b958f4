// Our IUnknown: reference-counted objects found by interface GUID. Every
// interface of the layer derives from it, so CP<T> and the tests can see
// each AddRef and Release.
#pragma once

#include <atomic>

#include "platform/win32.h"

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The interface ID of an interface type, as __uuidof gives it on Windows.
// Each interface header specialises it next to the declaration.
template <typename T>
struct InterfaceId;
template <>
struct InterfaceId<IUnknown> {
    static constexpr const IID& value = IID_IUnknown;
};
template <typename T>
constexpr const IID& iidOf() {
    return InterfaceId<T>::value;
}

#define PLATFORM_DECLARE_IID(Interface, d1, d2, d3, b0, b1, b2, b3, b4, b5, b6, b7)                     \
    inline constexpr IID IID_##Interface = {d1, d2, d3, {b0, b1, b2, b3, b4, b5, b6, b7}};             \
    template <>                                                                                          \
    struct InterfaceId<Interface> {                                                                      \
        static constexpr const IID& value = IID_##Interface;                                             \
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
