// vym-sender whose encoder refuses every picture unless it is told to use
// encoder 1: the build the launcher tests start to see exit code 4 move the
// launcher on to the next encoder.
#include <cstring>

#include "app/entry.h"
#include "platform/faults.h"
#include "platform/win32.h"

int main(int argc, char** argv) {
    bool second = false;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--mft") == 0) second = std::strcmp(argv[i + 1], "1") == 0;
    if (!second) platform::faults::failAlways("IMFTransform::ProcessInput", E_INVALIDARG);
    return runProgram(argc, argv);
}
