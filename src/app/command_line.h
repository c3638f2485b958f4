// The program's arguments as UTF-8, which is what parse() reads.
#pragma once

#include <string>
#include <vector>

class Utf8Arguments {
public:
    // On Windows whose code page is not UTF-8 (before 1903, where the
    // manifest's code page is not honoured), argv holds the arguments in the
    // ANSI code page, and a name outside it is already lost: they are read
    // again from the wide command line. Elsewhere argv is kept as it is.
    Utf8Arguments(int argc, char** argv);
    int argc() const { return static_cast<int>(pointers_.size()) - 1; }
    char** argv() { return pointers_.data(); }

private:
    std::vector<std::string> strings_;
    std::vector<char*> pointers_;
};
