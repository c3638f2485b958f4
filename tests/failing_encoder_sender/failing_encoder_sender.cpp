// The shipped program's entry with every encoder input refused, except when
// it is told to use encoder 1 (--mft 1): once a tablet is connected and the
// screen changes, the process asks the launcher for another encoder (exit
// code 4), and the launcher's next-but-one choice streams.
#include <cstring>

#include "app/entry.h"
#include "platform/faults.h"

int main(int argc, char** argv) {
    bool second = false;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--mft") == 0) second = std::strcmp(argv[i + 1], "1") == 0;
    if (!second) platform::faults::failAlways("IMFTransform::ProcessInput", E_FAIL);
    return runProgram(argc, argv);
}
