// The names the window systems give (UTF-8) as the wide text of DXGI's and
// GDI's names.
#pragma once

#include <string>
#include <string_view>

namespace platform::dxgi {

std::wstring wideName(std::string_view utf8);

}  // namespace platform::dxgi
