// iidOf<T>(): the interface ID of an interface type, which the system code
// passes to QueryInterface and the Get... calls that hand out interfaces.
// On Windows it is __uuidof(T), which the SDK attaches to each interface.
// Our layer has no __uuidof, so each of its interface headers attaches the
// ID with PLATFORM_DECLARE_IID next to the declaration.
#pragma once

#include "platform/win32.h"

#ifdef _WIN32
#include <unknwn.h>

template <typename T>
inline const IID& iidOf() {
    return __uuidof(T);
}
#else

template <typename T>
struct InterfaceId;
template <typename T>
constexpr const IID& iidOf() {
    return InterfaceId<T>::value;
}

#define PLATFORM_DECLARE_IID(Interface, d1, d2, d3, b0, b1, b2, b3, b4, b5, b6, b7)        \
    inline constexpr IID IID_##Interface = {d1, d2, d3, {b0, b1, b2, b3, b4, b5, b6, b7}}; \
    template <>                                                                            \
    struct InterfaceId<Interface> {                                                        \
        static constexpr const IID& value = IID_##Interface;                               \
    };

#endif  // _WIN32
