#include "stream/capture_restart.h"

#include "app/log.h"
#include "app/sender.h"
#include "app/stop_request.h"
#include "link/listener.h"
#include "platform/kernel.h"

namespace {

constexpr DWORD kRetryMs = 250;

bool sameLuid(const LUID& a, const LUID& b) { return a.LowPart == b.LowPart && a.HighPart == b.HighPart; }

// Where the captured monitor is now. The factory start-up chose it from
// lists what was there then; once it says the adapters changed (a dock
// plugged in or taken away, a monitor unplugged), a new one is asked and
// the monitor is looked up again by its name on the capture device's
// adapter, so that a monitor that came back is captured through its new
// output.
class MonitorWatch {
public:
    explicit MonitorWatch(Sender& s) : s_(s) {}

    // Whether the monitor is there to be duplicated, with dxgiOutput and
    // desktopRect brought up to date.
    bool listed() {
        if (s_.dxgiFactory && !s_.dxgiFactory->IsCurrent()) refresh();
        return listed_;
    }

private:
    void refresh() {
        // Without a new factory the output known so far is all there is.
        CP<IDXGIFactory1> fresh;
        if (FAILED(CreateDXGIFactory1(IID_IDXGIFactory1, fresh.putVoid())) || !fresh) return;
        s_.dxgiFactory = std::move(fresh);
        const bool found = lookUp();
        if (!found && listed_)
            logf("monitor %s is not connected; waiting for it to come back",
                 logName(s_.options.device.c_str()).c_str());
        listed_ = found;
    }

    bool lookUp() {
        CP<IDXGIAdapter1> adapter;
        for (UINT i = 0; SUCCEEDED(s_.dxgiFactory->EnumAdapters1(i, adapter.put())); ++i) {
            DXGI_ADAPTER_DESC1 adapterDesc{};
            // The device belongs to one adapter; a monitor that shows up
            // only under another cannot be duplicated with it.
            if (FAILED(adapter->GetDesc1(&adapterDesc)) || !sameLuid(adapterDesc.AdapterLuid, s_.adapterLuid)) continue;
            CP<IDXGIOutput> output;
            for (UINT j = 0; SUCCEEDED(adapter->EnumOutputs(j, output.put())); ++j) {
                DXGI_OUTPUT_DESC desc{};
                if (FAILED(output->GetDesc(&desc)) || _wcsicmp(desc.DeviceName, s_.options.device.c_str()) != 0)
                    continue;
                CP<IDXGIOutput1> output1;
                if (FAILED(output->QueryInterface(IID_IDXGIOutput1, output1.putVoid()))) continue;
                s_.dxgiOutput = std::move(output1);
                s_.desktopRect = desc.DesktopCoordinates;
                return true;
            }
        }
        return false;
    }

    Sender& s_;
    bool listed_ = true;
};

}  // namespace

CaptureRestart restartCapture(Sender& s, bool& changed) {
    changed = false;
    logf("capture lost (display change, lock screen or secure desktop); waiting to restart capture");
    s.duplication.reset();
    MonitorWatch monitor(s);
    for (;;) {
        if (monitor.listed()) {
            const HRESULT hr = s.dxgiOutput->DuplicateOutput(s.d3dDevice.get(), s.duplication.put());
            if (SUCCEEDED(hr)) break;
            // A driver update or a GPU reset: waiting will not bring the
            // device back.
            if (s.deviceRemoved(hr)) return CaptureRestart::deviceLost;
        }
        if (s.peerGone()) return CaptureRestart::peerGone;
        if (stopRequested()) return CaptureRestart::stopped;
        turnAwayOthers(s);
        Sleep(kRetryMs);
    }
    logf("capture restored");
    if (!s.resizeCapture(changed)) return CaptureRestart::resizeFailed;
    return CaptureRestart::restored;
}
