// The NVIDIA driver module as Windows finds it, under Wine with a module of
// our own (tests/nvenc_stub) that offers interface 11.0: beside this
// program, where the build leaves it, it is not loaded; in the system
// folder it is the driver, and too old for our 12.2 structures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/mf_library.h"
#include "app/sender.h"
#include "platform/kernel.h"
#include "test_support.h"

namespace {

std::wstring programFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L'\\'));
}

std::wstring systemFolder() {
    wchar_t path[MAX_PATH] = {};
    GetSystemDirectoryW(path, MAX_PATH);
    return path;
}

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

const std::wstring kModule = L"\\nvEncodeAPI64.dll";

// What the choice of encoder logs for an NVIDIA adapter on the zero-copy
// path, up to the first Media Foundation line.
std::vector<std::string> nvencLines() {
    EXPECT_TRUE(loadMediaFoundation());
    Sender sender;
    sender.zeroCopy = true;
    sender.vendorId = 0x10DE;
    StderrCapture capture;
    sender.pickEncoder();
    std::vector<std::string> lines;
    for (const std::string& line : capture.lines())
        if (line.find("NVENC") != std::string::npos) lines.push_back(line);
    return lines;
}

TEST(NvencDriverWindows, ModuleBesideTheProgramIsNotLoaded) {
    ASSERT_TRUE(exists(programFolder() + kModule)) << "the build puts the module beside the tests";
    if (exists(systemFolder() + kModule)) GTEST_SKIP() << "a driver is installed";
    EXPECT_EQ(nvencLines(), std::vector<std::string>{"NVENC not used: no NVIDIA encoder driver (nvEncodeAPI64.dll)"});
}

TEST(NvencDriverWindows, OldDriverInTheSystemFolderIsToldAndPassedOver) {
    const std::wstring installed = systemFolder() + kModule;
    if (exists(installed)) GTEST_SKIP() << "a driver is installed";
    ASSERT_TRUE(CopyFileW((programFolder() + kModule).c_str(), installed.c_str(), TRUE));
    const std::vector<std::string> lines = nvencLines();
    DeleteFileW(installed.c_str());
    EXPECT_EQ(lines, (std::vector<std::string>{"NVENC not used: the NVIDIA driver is too old",
                                               "  NVENC: the driver offers API 11.0, 12.2 is needed"}));
}

}  // namespace
