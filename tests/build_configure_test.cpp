// Configuring the build on a machine that lacks a library of the platform
// layer: it stops at once and names the Debian package that brings the
// library, instead of leaving the failure to the compiler later. The
// machine is this one with pkg-config told to find no PipeWire.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(BuildConfiguration, AMissingLibraryStopsItAndNamesTheDebianPackage) {
    char pattern[] = "/tmp/vym-configure-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    const std::string wrapper = dir + "/pkg-config";
    {
        std::ofstream script(wrapper);
        script << "#!/bin/sh\n"
                  "for a in \"$@\"; do case \"$a\" in *libpipewire-0.3*) exit 1;; esac; done\n"
                  "exec pkg-config \"$@\"\n";
    }
    chmod(wrapper.c_str(), 0755);

    const std::string command = std::string("'") + VYM_CMAKE_COMMAND + "' -S '" + VYM_SOURCE_DIR + "' -B '" + dir +
                                "/build' -DPKG_CONFIG_EXECUTABLE='" + wrapper + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) output += buffer;
    const int status = pclose(pipe);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << output;
    EXPECT_NE(output.find("libpipewire-0.3 not found: install the Debian package libpipewire-0.3-dev"),
              std::string::npos)
        << output;
}

}  // namespace
