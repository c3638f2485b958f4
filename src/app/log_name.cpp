#include "app/log.h"
#include "platform/kernel.h"

std::string logName(const wchar_t* text) {
    const std::wstring escaped = escapeControls(text);
    const int length = WideCharToMultiByte(CP_UTF8, 0, escaped.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return std::string();
    std::string name(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, escaped.c_str(), -1, name.data(), length, nullptr, nullptr);
    name.resize(static_cast<std::size_t>(length - 1));
    return name;
}
