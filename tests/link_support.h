// Helpers of the link tests: free ports, in-process loopback clients, and
// copies of the link_client program started under other names.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/winsock.h"

extern char** environ;

namespace linktest {

// A port that nothing listens on just now.
inline int freePort() {
    int fd = ::socket(AF_INET, static_cast<int>(SOCK_STREAM), 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), static_cast<socklen_t>(sizeof(address)));
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// A client socket of this process connected to 127.0.0.1:`port`, or -1.
inline int connectTo(int port) {
    int fd = ::socket(AF_INET, static_cast<int>(SOCK_STREAM) | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<unsigned short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), static_cast<socklen_t>(sizeof(address))) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The same over [::1].
inline int connectTo6(int port) {
    int fd = ::socket(AF_INET6, static_cast<int>(SOCK_STREAM) | SOCK_CLOEXEC, 0);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(static_cast<unsigned short>(port));
    address.sin6_addr = in6addr_loopback;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), static_cast<socklen_t>(sizeof(address))) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A socket listening on the loopback address of `family` at `port`, or -1.
// It shares the port with nobody (no reuse options), or, with `shareAll`,
// with every socket Linux lets share it (SO_REUSEADDR and SO_REUSEPORT).
inline int plainListener(int family, int port, bool shareAll = false) {
    int fd = ::socket(family, static_cast<int>(SOCK_STREAM) | SOCK_CLOEXEC, 0);
    if (shareAll) {
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, static_cast<socklen_t>(sizeof(on)));
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, static_cast<socklen_t>(sizeof(on)));
    }
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (family == AF_INET6) {
        const int on = 1;
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, static_cast<socklen_t>(sizeof(on)));
        auto& address = reinterpret_cast<sockaddr_in6&>(storage);
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(static_cast<unsigned short>(port));
        address.sin6_addr = in6addr_loopback;
        length = sizeof(address);
    } else {
        auto& address = reinterpret_cast<sockaddr_in&>(storage);
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<unsigned short>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof(address);
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline int localPort(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// Closes with a reset instead of an orderly close.
inline void resetAndClose(int fd) {
    linger hard{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, static_cast<socklen_t>(sizeof(hard)));
    ::close(fd);
}

// Waits up to a second for `fd` to become readable (data, close or error).
inline bool waitReadable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 1000) == 1;
}

inline int openDescriptors() {
    int count = 0;
    DIR* dir = ::opendir("/proc/self/fd");
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.') ++count;
    }
    ::closedir(dir);
    return count - 1;  // the directory's own descriptor
}

inline std::string clientProgram() { return std::string(VYM_BINARY_DIR) + "/tests/link_client/link_client"; }

// A temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vym-link-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A real copy (not a link: the kernel names a process after the file it was
// started from, resolving symbolic links) of the client under `name` in
// `directory`, which is made if needed.
inline std::string copyClient(const std::string& directory, const std::string& name) {
    std::filesystem::create_directories(directory);
    std::string target = directory + "/" + name;
    std::filesystem::copy_file(clientProgram(), target, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(target, std::filesystem::perms::owner_all);
    return target;
}

// A started client; waits for it on destruction.
class Child {
public:
    // `family` "6" connects over [::1].
    Child(const std::string& program, int port, const char* mode, const char* family = "4") {
        std::string portText = std::to_string(port);
        std::vector<char*> argv{const_cast<char*>(program.c_str()), portText.data(), const_cast<char*>(mode),
                                const_cast<char*>(family), nullptr};
        if (::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    }
    ~Child() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            wait();
        }
    }
    pid_t pid() const { return pid_; }
    // The exit code, or -1 when it did not exit normally.
    int wait() {
        if (reaped_) return status_;
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return status_;
    }

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = -1;
};

}  // namespace linktest
