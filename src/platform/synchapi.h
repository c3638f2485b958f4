// Event objects, as the program waits for an encoder that works on threads
// of its own: SetEvent from any thread, WaitForSingleObject with a time-out
// on the waiting one. On Linux a handle of the layer's table over a mutex
// and a condition variable; while the test clock is installed a wait that
// would time out moves that clock on instead of sleeping, as Sleep does.
//
// On Windows the header includes the system's own declarations instead.
#pragma once

#ifdef _WIN32
#include "platform/win32.h"
#else

#include "platform/win32.h"

constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
constexpr DWORD WAIT_TIMEOUT = 0x00000102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD INFINITE = 0xFFFFFFFF;

// `attributes` and `name` must be null (no other use is made of them). A
// manual-reset event stays signalled until ResetEvent; an auto-reset one
// lets one wait through and is unsignalled again.
HANDLE CreateEventW(void* attributes, BOOL manualReset, BOOL initialState, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// WAIT_OBJECT_0 once the event is signalled, WAIT_TIMEOUT after
// `milliseconds`, WAIT_FAILED for what is no event.
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
BOOL CloseHandle(HANDLE object);

#endif  // _WIN32
