// Wide text (what Windows' own calls hand out) as UTF-8, the program's one
// character set for its arguments and its log.
#pragma once

#include <string>

// Empty when the text cannot be converted.
std::string utf8FromWide(const wchar_t* text);
