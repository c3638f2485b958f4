// Base types, status values and small structures of the Win32 interfaces
// that the program calls: on Windows the system's own, elsewhere ours. Our
// sizes follow the Windows ABI the calling code was written for (LONG,
// ULONG, DWORD and HRESULT are 32 bits), not Linux's, so the arithmetic and
// the "0x%08lx" log lines come out the same. On Windows only the system's
// headers come in, so code that calls memcpy or wcslen must include
// <cstring> or <cwchar> itself.
#pragma once

#ifdef _WIN32
// The system's own base types and status values.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <windows.h>
#else

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>

using BYTE = std::uint8_t;
using UCHAR = unsigned char;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using UINT8 = std::uint8_t;
using UINT16 = std::uint16_t;
using UINT32 = std::uint32_t;
using UINT64 = std::uint64_t;
using INT = std::int32_t;
using INT32 = std::int32_t;
using INT64 = std::int64_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using LONG_PTR = std::intptr_t;
using ULONG_PTR = std::uintptr_t;
using SIZE_T = std::size_t;
using BOOL = std::int32_t;
using HRESULT = std::int32_t;
using WCHAR = wchar_t;
using LPWSTR = wchar_t*;
using LPCWSTR = const wchar_t*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;
using LPCVOID = const void*;
using HANDLE = void*;
using HMODULE = struct ModuleHandle*;
using HINSTANCE = HMODULE;
using FARPROC = void (*)();

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;
#ifndef MAX_PATH
#define MAX_PATH 260
#endif

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// Status values carry their public numbers so that logged statuses mean the
// same as on Windows.
constexpr HRESULT hresultOf(std::uint32_t value) { return static_cast<HRESULT>(value); }
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = hresultOf(0x80004001u);
constexpr HRESULT E_NOINTERFACE = hresultOf(0x80004002u);
constexpr HRESULT E_POINTER = hresultOf(0x80004003u);
constexpr HRESULT E_ABORT = hresultOf(0x80004004u);
constexpr HRESULT E_FAIL = hresultOf(0x80004005u);
constexpr HRESULT E_UNEXPECTED = hresultOf(0x8000FFFFu);
constexpr HRESULT E_ACCESSDENIED = hresultOf(0x80070005u);
constexpr HRESULT E_HANDLE = hresultOf(0x80070006u);
constexpr HRESULT E_OUTOFMEMORY = hresultOf(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = hresultOf(0x80070057u);

// Win32 error codes (GetLastError style, returned as DWORD).
constexpr DWORD NO_ERROR = 0;
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

// A locally unique identifier, as adapters are told apart by.
struct LUID {
    DWORD LowPart;
    LONG HighPart;
};

struct POINT {
    LONG x;
    LONG y;
};

union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
inline bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }

// Window-system and GDI handles. Opaque here; the layer gives them meaning.
using HDC = struct GdiDeviceContext*;
using HBITMAP = struct GdiBitmap*;
using HBRUSH = struct GdiBrush*;
using HGDIOBJ = void*;
using HCURSOR = struct CursorHandle*;
using HICON = HCURSOR;
using HMONITOR = struct MonitorHandle*;

#endif  // _WIN32
