#include "app/command_line.h"
#include "app/entry.h"

int main(int argc, char** argv) {
    Utf8Arguments arguments(argc, argv);
    return runProgram(arguments.argc(), arguments.argv());
}
