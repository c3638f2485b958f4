#include "platform/linux/d3d/wide_name.h"

#include "platform/kernel.h"

namespace platform::dxgi {

std::wstring wideName(std::string_view utf8) {
    std::wstring wide(utf8.size() + 1, L'\0');
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                                static_cast<int>(wide.size()));
    wide.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return wide;
}

}  // namespace platform::dxgi
