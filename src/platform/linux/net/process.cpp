// OpenProcess, QueryFullProcessImageNameW and CloseHandle over the process
// facts of the backend in use.
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/faults.h"
#include "platform/kernel.h"
#include "platform/net_backend.h"
#include "platform/processthreads.h"

HANDLE OpenProcess(DWORD desiredAccess, BOOL, DWORD processId) {
    if (platform::faults::hit("OpenProcess")) return nullptr;
    // Only the image name can be asked for here, which needs no more than
    // the limited query right.
    if ((desiredAccess & PROCESS_QUERY_LIMITED_INFORMATION) == 0 || processId == 0) return nullptr;
    DWORD error = 0;
    std::unique_ptr<platform::net::Process> process = platform::net::backend().openProcess(processId, error);
    if (!process) return nullptr;
    return platform::handles::add(std::move(process));
}

BOOL QueryFullProcessImageNameW(HANDLE process, DWORD flags, LPWSTR exeName, DWORD* size) {
    if (platform::faults::hit("QueryFullProcessImageNameW")) return FALSE;
    if (exeName == nullptr || size == nullptr || (flags & ~PROCESS_NAME_NATIVE) != 0) return FALSE;
    auto* opened = dynamic_cast<platform::net::Process*>(platform::handles::find(process));
    if (opened == nullptr) return FALSE;
    std::string path;
    if (!opened->imagePath(path, (flags & PROCESS_NAME_NATIVE) == 0) || path.empty()) return FALSE;

    int length = MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
    if (length <= 0) return FALSE;
    // The terminating zero must fit as well; Windows says so in the last
    // error and leaves the size alone.
    if (static_cast<DWORD>(length) >= *size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::vector<wchar_t> wide(static_cast<size_t>(length));
    if (MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), wide.data(), length) != length)
        return FALSE;
    std::memcpy(exeName, wide.data(), static_cast<size_t>(length) * sizeof(wchar_t));
    exeName[length] = L'\0';
    *size = static_cast<DWORD>(length);
    return TRUE;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }
