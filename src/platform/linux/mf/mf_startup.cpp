// MFStartup and MFShutdown: Media Foundation's start and end for the
// process. The end is journalled with the objects still alive, which tests
// check against the order Microsoft documents (mf_journal.h).
#include <string>

#include "platform/faults.h"
#include "platform/linux/mf/mf_journal.h"
#include "platform/mfobjects.h"

namespace {

bool mfStarted = false;

}  // namespace

HRESULT MFStartup(ULONG version, DWORD) {
    if (HRESULT hr = platform::faults::hit("MFStartup")) return hr;
    if (version != MF_VERSION) return E_INVALIDARG;
    mfStarted = true;
    return S_OK;
}

HRESULT MFShutdown() {
    if (HRESULT hr = platform::faults::hit("MFShutdown")) return hr;
    platform::mf::record("MFShutdown (" + std::to_string(platform::mf::liveObjects()) + " objects alive)");
    mfStarted = false;
    return S_OK;
}

namespace platform {
bool mediaFoundationStarted() { return mfStarted; }
}  // namespace platform
