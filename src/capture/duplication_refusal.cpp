#include "capture/duplication_refusal.h"

const char* duplicationRefusalWords(HRESULT hr) {
    // Only a process of the system may duplicate the secure desktop: the
    // lock screen, a UAC prompt, Ctrl+Alt+Del.
    if (hr == E_ACCESSDENIED) return "the desktop is not available (locked or a secure prompt)";
    // DXGI lets only a few processes of a session duplicate at once (four
    // by default).
    if (hr == DXGI_ERROR_NOT_CURRENTLY_AVAILABLE) return "too many programs are capturing this monitor";
    return nullptr;
}
