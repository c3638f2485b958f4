// One launcher per port. A second launcher on a port would set the same
// reverse forward and remove it again when it ends, cutting the first one's
// tablets off; so each launcher claims its port for as long as it runs, and
// one that finds the port claimed or taken stops before touching adb.
//
// The claim is an abstract Unix socket named after the port: the kernel
// frees it with the process however the process ends (no file to go
// stale), and whoever connects to it learns the holder's PID from the
// socket's credentials. The claim also keeps the TCP port itself bound
// on both loopback addresses, so that between two senders no other user's
// program can listen there.
#pragma once

#include <sys/types.h>

#include <string>

class PortClaim {
public:
    PortClaim() = default;
    ~PortClaim();
    PortClaim(const PortClaim&) = delete;
    PortClaim& operator=(const PortClaim&) = delete;

    // True when the port is now this launcher's. False with `why` the line
    // to say: another launcher holds it ("port 7777 is in use, by
    // vym-launch 1234") or another program listens on 127.0.0.1 there.
    bool take(int port, std::string& why);

private:
    void release();

    int fd_ = -1;
    // The TCP port on 127.0.0.1 and [::1], bound and never listened on.
    int bound4_ = -1;
    int bound6_ = -1;
};
