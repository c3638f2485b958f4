// The seam between the DXGI tree and what it shows: a capture source. One
// source stands behind DXGI's adapter and its outputs and behind the pointer
// calls (GetCursorInfo and friends): the X server, a wlroots compositor
// through its screen-copy protocol, or any other compositor through the
// desktop portal (../sources/capture_sources.cpp chooses). The source is chosen once,
// at the first call that needs it, and kept for the process, as a Windows
// program keeps its one desktop. How to add one: docs/platform.md.
//
// An output made by a source enumerates as an IDXGIOutput1: its GetDesc
// says where its monitor lies now, its DuplicateOutput duplicates that
// monitor, and the duplication reports its changes, its size (GetDesc, and
// DXGI_ERROR_ACCESS_LOST when the size or the source goes) and pointer
// moves through AcquireNextFrame.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/dxgi.h"
#include "platform/dxgi_backend.h"
#include "platform/pointer_injection.h"
#include "platform/virtual_monitor.h"

namespace platform::dxgi {

class CaptureSource {
public:
    virtual ~CaptureSource() = default;

    // The monitors the source shows now, as outputs of one adapter, in the
    // source's order; false when the source cannot be reached (the factory
    // then has no adapter). The caller owns one reference to each output.
    virtual bool outputs(std::wstring& adapterDescription, UINT& vendorId, std::vector<IDXGIOutput1*>& out) = 0;

    // The pointer as the source sees it.
    virtual cursor::Source& pointer() = 0;

    // Makes a monitor of width × height to the right of the desktop, named
    // by the first of virtualMonitorName's slots that no running process
    // has (or takes over the one left behind there), which outputs() lists
    // from then on; false with the reason when the desktop cannot. A source
    // whose desktop makes none keeps this answer.
    virtual bool addVirtualMonitor(int width, int height, VirtualMonitor& made, std::string& reason);
    // Takes the monitor down again; nothing when none was made.
    virtual void removeVirtualMonitor() {}
    // Whether the desktop keeps such a monitor after the process that made
    // it has ended (until another removes it), rather than with that
    // process's connection.
    virtual bool virtualMonitorOutlivesItsMaker() const { return false; }
    // Whether and how this desktop makes such a monitor, in a few words for
    // a person, without making one.
    virtual std::string describeVirtualMonitors() { return "cannot be made: this desktop offers no way to make one"; }

    // The way this desktop takes pointer input from a program, or null
    // with why; a source whose desktop takes none keeps this answer.
    virtual std::unique_ptr<PointerInjector> pointerInjector(std::string& reason);
};

// The source the program captures from.
CaptureSource& captureSource();

}  // namespace platform::dxgi
