// Kernel, C run-time, COM and multimedia-timer calls of the program, with
// their Windows names. On Linux: CLOCK_MONOTONIC at 10 MHz, nanosleep, UTF-8
// and UTF-32 wide characters, dlopen, and process-wide flags for COM and
// Media Foundation.
//
// On Windows the header includes the system's own declarations instead.
#pragma once

#ifdef _WIN32
#include "platform/win32.h"

#include <cstdlib>

#include <mmsystem.h>
#include <objbase.h>
#else

#include <cstdlib>

#include "platform/win32.h"

// Performance counter: CLOCK_MONOTONIC in 100 ns ticks (10,000,000 a second),
// so a capture time in microseconds compares with any CLOCK_MONOTONIC reader
// on the same machine.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
void Sleep(DWORD milliseconds);

constexpr UINT CP_UTF8 = 65001;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x8;
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* multiByte, int multiByteCount, wchar_t* wide,
                        int wideCount);
int WideCharToMultiByte(UINT codePage, DWORD flags, const wchar_t* wide, int wideCount, char* multiByte,
                        int multiByteCount, const char* defaultChar, BOOL* usedDefaultChar);
int _wcsicmp(const wchar_t* a, const wchar_t* b);

HMODULE LoadLibraryA(const char* name);
// Searches the system folder only (not the program's own folder, not PATH).
constexpr DWORD LOAD_LIBRARY_SEARCH_SYSTEM32 = 0x00000800;
// `file` must be null. Our layer's own system DLLs ("mfplat.dll") are found
// here as well as the simulated modules; a fault plan can fail the call
// ("LoadLibraryExW") or the look-up of one function
// ("GetProcAddress:NAME").
HMODULE LoadLibraryExW(const wchar_t* name, HANDLE file, DWORD flags);
FARPROC GetProcAddress(HMODULE module, const char* name);
BOOL FreeLibrary(HMODULE module);
HMODULE GetModuleHandleW(const wchar_t* name);
DWORD GetLastError();
void SetLastError(DWORD error);

constexpr DWORD COINIT_MULTITHREADED = 0x0;
HRESULT CoInitializeEx(void* reserved, DWORD coInit);
void CoUninitialize();
void* CoTaskMemAlloc(SIZE_T size);
void CoTaskMemFree(void* memory);

using MMRESULT = UINT;
constexpr MMRESULT TIMERR_NOERROR = 0;
MMRESULT timeBeginPeriod(UINT period);
MMRESULT timeEndPeriod(UINT period);

// DPI awareness is looked up at run time in "user32.dll"; on Linux that
// module has no such entry, so nothing is called.
using DPI_AWARENESS_CONTEXT = struct DpiAwarenessContext*;
#define DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 (reinterpret_cast<DPI_AWARENESS_CONTEXT>(static_cast<intptr_t>(-4)))

#endif  // _WIN32
