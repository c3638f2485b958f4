// The shipped program's entry with every encoder input refused: once a
// tablet is connected and the screen changes, the process asks the
// launcher for another encoder (exit code 4).
#include "app/entry.h"
#include "platform/faults.h"

int main(int argc, char** argv) {
    platform::faults::failAlways("IMFTransform::ProcessInput", E_FAIL);
    return runProgram(argc, argv);
}
