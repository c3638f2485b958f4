#include "app/command_line.h"

#include "app/utf8.h"
#include "platform/kernel.h"

#ifdef _WIN32
#include <shellapi.h>

namespace {

// The arguments of the wide command line, split as the C run time splits
// argv; false when the system cannot split it.
bool wideArguments(std::vector<std::string>& strings) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return false;
    for (int i = 0; i < count; ++i) strings.push_back(utf8FromWide(wide[i]));
    LocalFree(wide);
    return true;
}

}  // namespace
#endif

Utf8Arguments::Utf8Arguments(int argc, char** argv) {
#ifdef _WIN32
    if (GetACP() == CP_UTF8 || !wideArguments(strings_)) {
        strings_.clear();
        for (int i = 0; i < argc; ++i) strings_.push_back(argv[i]);
    }
#else
    for (int i = 0; i < argc; ++i) strings_.push_back(argv[i]);
#endif
    for (std::string& s : strings_) pointers_.push_back(s.data());
    pointers_.push_back(nullptr);
}
