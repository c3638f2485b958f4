// The arguments as parse() gets them where the code page is not UTF-8
// (Windows before 1903). The tests carry no manifest, so under Wine their
// code page is the ANSI one (1252) and argv has lost whatever lies outside
// it; scripts/test-windows.sh passes "Ünïcode€Ω" as the last argument (Ω is
// not in code page 1252).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/command_line.h"
#include "platform/kernel.h"

namespace {

TEST(CommandLineWindows, ArgumentsOutsideTheAnsiCodePageArriveAsUtf8) {
    if (GetACP() == CP_UTF8) GTEST_SKIP() << "the code page is UTF-8: argv is already";
    if (__argc < 2) GTEST_SKIP() << "started without the test's argument";
    EXPECT_NE(std::string(__argv[__argc - 1]),
              "\xC3\x9Cn\xC3\xAF"
              "code\xE2\x82\xAC\xCE\xA9")
        << "argv is ANSI";
    Utf8Arguments arguments(__argc, __argv);
    ASSERT_EQ(arguments.argc(), __argc);
    EXPECT_EQ(std::string(arguments.argv()[arguments.argc() - 1]),
              "\xC3\x9Cn\xC3\xAF"
              "code\xE2\x82\xAC\xCE\xA9");
    EXPECT_EQ(arguments.argv()[arguments.argc()], nullptr);
}

}  // namespace
