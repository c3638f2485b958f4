#include <gtest/gtest.h>

#include "app/entry.h"
#include "platform/faults.h"
#include "platform/mfobjects.h"
#include "platform/modules.h"
#include "platform/sim/capture/dxgi_sim.h"
#include "test_support.h"

namespace {

class Entry : public ::testing::Test {
protected:
    void TearDown() override { platform::faults::clear(); }
    // A desktop without adapters: the start finds a window system and
    // lists no monitor.
    sim::Display display;
};

TEST_F(Entry, UnknownOptionExitsOneBeforeAnySetUp) {
    platform::faults::countCalls(true);
    Argv argv({"--fps", "30", "--bogus"});
    StderrCapture capture;
    EXPECT_EQ(runProgram(argv.argc(), argv.argv()), 1);
    EXPECT_EQ(capture.text(), "unknown option --bogus\n");
    EXPECT_EQ(platform::faults::calls("CoInitializeEx"), 0);
    EXPECT_EQ(platform::faults::calls("MFStartup"), 0);
    EXPECT_EQ(platform::faults::calls("WSAStartup"), 0);
}

TEST_F(Entry, MediaFoundationUnavailableExitsThree) {
    for (bool list : {false, true}) {
        platform::faults::clear();
        platform::faults::failAlways("MFStartup", E_FAIL);
        Argv argv(list ? std::vector<std::string>{"--list"} : std::vector<std::string>{});
        StderrCapture capture;
        EXPECT_EQ(runProgram(argv.argc(), argv.argv()), 3);
        EXPECT_EQ(capture.text(), "Media Foundation is not available\n");
        EXPECT_EQ(platform::faults::calls("WSAStartup"), 0);
        EXPECT_EQ(platform::faults::calls("socket"), 0);
    }
}

// Media Foundation is looked up when the program starts, not by the
// loader: a system without it (Windows N and KN editions) still runs the
// program, which says why and exits with 3.
TEST_F(Entry, MissingMediaFoundationLibraryOrFunctionExitsThree) {
    const char* missing[] = {"LoadLibraryExW",
                             "GetProcAddress:MFStartup",
                             "GetProcAddress:MFShutdown",
                             "GetProcAddress:MFTEnumEx",
                             "GetProcAddress:MFCreateAttributes",
                             "GetProcAddress:MFCreateMediaType",
                             "GetProcAddress:MFCreateSample",
                             "GetProcAddress:MFCreateMemoryBuffer",
                             "GetProcAddress:MFCreateDXGISurfaceBuffer",
                             "GetProcAddress:MFCreateDXGIDeviceManager"};
    for (const char* call : missing) {
        SCOPED_TRACE(call);
        platform::faults::clear();
        platform::faults::failAlways(call, 1);
        Argv argv({"--list"});
        StderrCapture capture;
        EXPECT_EQ(runProgram(argv.argc(), argv.argv()), 3);
        EXPECT_EQ(capture.text(), "Media Foundation is not available\n");
        EXPECT_EQ(platform::faults::calls("MFStartup"), 0);
        EXPECT_EQ(platform::faults::calls("WSAStartup"), 0);
    }
}

FARPROC noFunctions(const char*) { return nullptr; }

// A mfplat.dll planted beside the program is not the system's: it is not
// even looked at.
TEST_F(Entry, MediaFoundationComesFromTheSystemFolderOnly) {
    platform::modules::registerModule("mfplat.dll", noFunctions, platform::modules::Folder::Program);
    Argv argv({"--list"});
    StderrCapture capture;
    const int code = runProgram(argv.argc(), argv.argv());
    platform::modules::unregisterModule("mfplat.dll", platform::modules::Folder::Program);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(capture.text().find("Media Foundation is not available"), std::string::npos) << capture.text();
}

TEST_F(Entry, WinsockFailingIsAPortThatCannotBeListenedOn) {
    platform::faults::failAlways("WSAStartup", 10091);  // WSASYSNOTREADY
    Argv argv({"--port", "7791"});
    StderrCapture capture;
    EXPECT_EQ(runProgram(argv.argc(), argv.argv()), 2);
    EXPECT_EQ(capture.text(), "cannot listen on port 7791\n");
    EXPECT_EQ(platform::faults::calls("socket"), 0);
    EXPECT_EQ(platform::faults::calls("MFShutdown"), 1);
    EXPECT_EQ(platform::faults::calls("timeEndPeriod"), 1);
}

int dpiAwareness = -1;
HRESULT recordDpiAwareness(int awareness) {
    dpiAwareness = awareness;
    return S_OK;
}
FARPROC shcoreExport(const char* name) {
    return std::string(name) == "SetProcessDpiAwareness"
               ? reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&recordDpiAwareness))
               : nullptr;
}

// Without user32's SetProcessDpiAwarenessContext (Windows 10 before 1703,
// and our layer) the process becomes per-monitor aware through shcore.
TEST_F(Entry, PerMonitorDpiAwarenessThroughShcoreWhereTheNewerCallIsMissing) {
    platform::modules::registerModule("shcore.dll", shcoreExport);
    dpiAwareness = -1;
    Argv argv({"--list"});
    StderrCapture capture;
    EXPECT_EQ(runProgram(argv.argc(), argv.argv()), 0);
    platform::modules::unregisterModule("shcore.dll");
    EXPECT_EQ(dpiAwareness, 2);
    EXPECT_EQ(platform::modules::loadedCount(), 0);
}

TEST_F(Entry, SetUpOrderAndShutdown) {
    platform::faults::countCalls(true);
    Argv argv({"--list"});
    StderrCapture capture;
    EXPECT_EQ(runProgram(argv.argc(), argv.argv()), 0);
    EXPECT_EQ(platform::faults::calls("CoInitializeEx"), 1);
    EXPECT_EQ(platform::faults::calls("MFStartup"), 1);
    EXPECT_EQ(platform::faults::calls("WSAStartup"), 1);
    EXPECT_EQ(platform::faults::calls("timeBeginPeriod"), 1);
    EXPECT_EQ(platform::faults::calls("MFShutdown"), 1);
    EXPECT_EQ(platform::faults::calls("timeEndPeriod"), 1);
    EXPECT_FALSE(platform::mediaFoundationStarted());
}

}  // namespace
