// Opening a process to read its image name. On Linux a process is
// /proc/PID: the image name is the executable's path (/proc/PID/exe) in
// Win32 form, every '/' shown as '\', and a process that we may not inspect
// cannot be opened.
//
// On Windows the header includes the system's own declarations instead.
#pragma once

#ifdef _WIN32
#include "platform/win32.h"
#else

#include "platform/win32.h"

constexpr DWORD PROCESS_QUERY_LIMITED_INFORMATION = 0x1000;
// QueryFullProcessImageNameW flag: the system's own path form (on Linux the
// path as it is) instead of the Win32 form.
constexpr DWORD PROCESS_NAME_NATIVE = 0x1;

// A handle to the process, or null when it does not exist or may not be
// inspected. The handle keeps referring to that process even after its ID is
// reused; close it with CloseHandle.
HANDLE OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId);
// On entry `*size` is the buffer's length in wide characters. On success the
// path and a terminating zero are written and `*size` is the path's length;
// a path that does not fit (terminating zero included) fails the call.
BOOL QueryFullProcessImageNameW(HANDLE process, DWORD flags, LPWSTR exeName, DWORD* size);
BOOL CloseHandle(HANDLE object);
// This process's ID, as the TCP table gives it.
DWORD GetCurrentProcessId();

#endif  // _WIN32
