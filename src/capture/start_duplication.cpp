#include "capture/start_duplication.h"

#include "app/log.h"
#include "app/sender.h"
#include "app/stop_request.h"
#include "capture/duplication_refusal.h"
#include "platform/kernel.h"

namespace {

// Duplication is refused while a secure desktop is shown; about ten
// seconds of retries ride that out without hanging a start-up for good.
constexpr int kDuplicateAttempts = 40;
constexpr DWORD kDuplicateRetryMs = 250;

bool waitingCannotHelp(HRESULT hr) {
    return hr == DXGI_ERROR_UNSUPPORTED || hr == DXGI_ERROR_DEVICE_REMOVED || hr == DXGI_ERROR_DEVICE_RESET;
}

}  // namespace

HRESULT duplicateWithRetries(Sender& s) {
    HRESULT named = S_OK;  // the refusal whose words were logged last
    HRESULT hr = S_OK;
    for (int attempt = 1; attempt <= kDuplicateAttempts; ++attempt) {
        hr = s.dxgiOutput->DuplicateOutput(s.d3dDevice.get(), s.duplication.put());
        if (SUCCEEDED(hr) || waitingCannotHelp(hr)) return hr;
        if (const char* words = duplicationRefusalWords(hr); words != nullptr && hr != named) {
            logf("%s; waiting", words);
            named = hr;
        }
        if (stopRequested()) return hr;
        Sleep(kDuplicateRetryMs);
    }
    return hr;
}
