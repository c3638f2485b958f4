// The running system's TCP table and processes, from /proc.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "platform/linux/net/proc_tcp.h"
#include "platform/net_backend.h"

namespace platform::net {

namespace {

// Holds /proc/PID open, so the handle keeps meaning that one process: once
// it has exited, lookups through the descriptor fail even if its ID has
// been given to a new process.
class ProcProcess : public Process {
public:
    explicit ProcProcess(int directory) : directory_(directory) {}
    ~ProcProcess() override { ::close(directory_); }

    bool imagePath(std::string& path, bool win32Form) override {
        if (!readExe(path)) return false;
        dropDeletedMark(path);
        if (!win32Form) return true;
        // A Linux file name may hold a backslash, which the Win32 form would
        // make a separator: "/tmp/x\\adb.exe" would pass for a program named
        // adb.exe. Such a path has no Win32 form.
        if (path.find('\\') != std::string::npos) return false;
        for (char& c : path) {
            if (c == '/') c = '\\';
        }
        return true;
    }

private:
    // The kernel shows an executable that was deleted or replaced since the
    // process started with " (deleted)" after its path: an SDK update
    // replaces adb while its server keeps running. The process is still the
    // program started from that path, so it goes by that name. A file whose
    // name really ends so keeps it: the file behind a deleted path has no
    // links left, one that is still there has.
    void dropDeletedMark(std::string& path) {
        static constexpr std::string_view kDeleted = " (deleted)";
        if (path.size() <= kDeleted.size() ||
            path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) != 0)
            return;
        struct stat file {};
        if (::fstatat(directory_, "exe", &file, 0) == 0 && file.st_nlink == 0)
            path.resize(path.size() - kDeleted.size());
    }

    bool readExe(std::string& path) {
        std::string buffer(256, '\0');
        for (;;) {
            ssize_t n = ::readlinkat(directory_, "exe", buffer.data(), buffer.size());
            if (n < 0) return false;
            if (static_cast<size_t>(n) < buffer.size()) {
                buffer.resize(static_cast<size_t>(n));
                path = std::move(buffer);
                return true;
            }
            // Possibly cut short: try again with more room.
            buffer.resize(buffer.size() * 2);
        }
    }

    int directory_;
};

class ProcBackend : public Backend {
public:
    bool tcpRows(std::vector<MIB_TCPROW_OWNER_PID>& rows) override { return proc::readTcpRows(rows); }
    bool tcp6Rows(std::vector<MIB_TCP6ROW_OWNER_PID>& rows) override { return proc::readTcp6Rows(rows); }

    std::unique_ptr<Process> openProcess(DWORD pid, DWORD& error) override {
        char path[32];
        std::snprintf(path, sizeof(path), "/proc/%u", pid);
        int directory = ::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (directory < 0) {
            error = ERROR_INVALID_PARAMETER;
            return nullptr;
        }
        // Reading the executable's link is what a query needs; a process we
        // may not look into (another user's, without privilege) is refused
        // here, as OpenProcess refuses it on Windows.
        char probe[1];
        if (::readlinkat(directory, "exe", probe, sizeof(probe)) < 0 && (errno == EACCES || errno == EPERM)) {
            ::close(directory);
            error = ERROR_ACCESS_DENIED;
            return nullptr;
        }
        return std::make_unique<ProcProcess>(directory);
    }
};

}  // namespace

Backend& systemBackend() {
    static ProcBackend backend;
    return backend;
}

}  // namespace platform::net
