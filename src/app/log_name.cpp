#include "app/log.h"
#include "app/utf8.h"

std::string logName(const wchar_t* text) { return utf8FromWide(escapeControls(text).c_str()); }
