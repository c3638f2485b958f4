// `vym-sender --help` and `--version` as a person at a terminal uses them:
// on standard output, exit code 0, nothing started; and the usage names
// every option the parser knows, so it cannot fall behind the parser.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "app/usage.h"

namespace {

struct ProgramRun {
    std::string out;
    int code = -1;
};

// Standard output of the shipped program; its standard error is dropped.
ProgramRun runSender(const std::string& args) {
    ProgramRun run;
    const std::string command = std::string("'") + VYM_BINARY_DIR + "/vym-sender' " + args + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) run.out.append(buffer, n);
    const int status = ::pclose(pipe);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::set<std::string> optionsIn(const std::string& text, const std::regex& pattern) {
    std::set<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) found.insert((*it)[1]);
    return found;
}

TEST(Usage, HelpAndVersionGoToStandardOutputWithExitZero) {
    // No display and no forwarder needed: nothing is set up for either.
    const ProgramRun help = runSender("--help");
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out, usageText());
    EXPECT_NE(help.out.find("Exit codes:"), std::string::npos);
    EXPECT_NE(help.out.find("VYM_PROBE"), std::string::npos);

    const ProgramRun version = runSender("--port 1 --version");
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, std::string("vym-sender ") + VYM_VERSION + "\n");

    const ProgramRun unknown = runSender("-h");
    EXPECT_EQ(unknown.code, 1);
    EXPECT_EQ(unknown.out, "");
}

std::string sourceFile(const std::string& relative) {
    std::ifstream source(std::string(VYM_SOURCE_DIR) + "/" + relative);
    std::stringstream text;
    text << source.rdbuf();
    return text.str();
}

TEST(Usage, UsageAndManualPageNameEveryOptionTheParserKnows) {
    const std::set<std::string> parsed =
        optionsIn(sourceFile("src/app/options.cpp"), std::regex("strcmp\\(arg, \"(--[a-z0-9-]+)\"\\)"));
    ASSERT_GE(parsed.size(), 19u);
    const std::set<std::string> listed = optionsIn(usageText(), std::regex("\n  (--[a-z0-9-]+)"));
    EXPECT_EQ(listed, parsed);

    // Each option of the manual page is a tagged paragraph: ".TP", then
    // ".B \-\-name" or ".BI \-\-name " VALUE".
    std::string page = sourceFile("packaging/vym-sender.1");
    for (std::size_t at; (at = page.find("\\-")) != std::string::npos;) page.replace(at, 2, "-");
    const std::set<std::string> documented = optionsIn(page, std::regex("\\.TP\n\\.BI? (--[a-z0-9-]+)"));
    EXPECT_EQ(documented, parsed);
}

}  // namespace
