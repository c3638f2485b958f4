// The steps of the listener's life, apart so that tests can drive the
// accept loop on a real listener without the capture and encoder set-up.
#pragma once

#include "platform/win32.h"
#include "platform/winsock.h"

// 127.0.0.1 in host order, and ::1: the only addresses listened on and the
// only ones a tablet's connection (through the forwarder) comes from.
constexpr unsigned long kLoopback = 0x7F000001;
constexpr unsigned char kLoopback6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

class Sender;

// The tablet's port on both loopback addresses. The forwarder connects to
// 127.0.0.1 first and, when that is refused, to [::1]: whoever listens
// there then gets the tablet. So the port is held on both for the whole
// life of the process, stream included; `v6` is INVALID_SOCKET only where
// the system has no IPv6 loopback.
struct TabletPort {
    SOCKET v4 = INVALID_SOCKET;
    SOCKET v6 = INVALID_SOCKET;
};

enum class PortOpening { Listening, Failed, TakenByAnother };

// Listens on 127.0.0.1:`port` and [::1]:`port`, each with a backlog of
// one, and checks in the system's TCP table that no other process listens
// on either (on Windows a second socket with SO_REUSEADDR may bind beside
// ours). Failed: a port outside 1..65535 (the listener would sit on
// another port than the one the admission compares with), or a socket
// that cannot be made, bound or listened on. TakenByAnother: another
// process holds one of the two. Either way nothing is left open.
PortOpening openTabletPort(int port, TabletPort& tabletPort);
void closeTabletPort(TabletPort& tabletPort);

// One listener on 127.0.0.1:`port`, or INVALID_SOCKET.
SOCKET openListener(int port);
// One listener on [::1]:`port` (IPv6 only), or INVALID_SOCKET with
// `noLoopback` set when the system has no IPv6 loopback and `taken` set
// when another socket holds that address and port.
SOCKET openListener6(int port, bool& noLoopback, bool& taken);

// Whether a process other than this one listens on 127.0.0.1:`port` or
// [::1]:`port`, by the system's TCP table.
bool otherListenerOn(int port);

enum class Arrival { Admitted, Refused, AcceptFailed };

// Accepts the next connection on `listenSocket` into `sender.peerSocket`
// and admits or refuses it. The listener stays open either way; a refusal
// closes the connection and leaves `sender.peerSocket` INVALID_SOCKET.
Arrival admitNext(Sender& sender, SOCKET listenSocket);

// Accepts the next connection on `listenSocket` into `peerSocket` and
// keeps it only when it comes from the forwarder (logging why not
// otherwise, with `peerSocket` then INVALID_SOCKET); nothing else changes.
Arrival acceptForwarded(SOCKET listenSocket, int port, SOCKET& peerSocket);

// The tablet's connection set for streaming: no delay for small pieces, a
// short send queue and the bound on a silent tablet.
void prepareTabletSocket(SOCKET s);

// Closes both listeners after taking them back from the stop request.
void closePort(TabletPort& tabletPort);

// Admits connections on either address of `tabletPort` until one comes
// from the forwarder. False when waiting or accepting fails (a stop
// request ends the wait that way); the port is closed then.
bool acceptTablet(Sender& sender, TabletPort& tabletPort);

// While a tablet is served: every connection waiting on the port is
// accepted and closed at once, with one line each, so that the port stays
// ours and nobody else's. Never blocks.
void turnAwayOthers(Sender& sender);

// The process at the other end of the loopback connection from `peerPort`
// to `listenPort` over `family` (AF_INET or AF_INET6), from the system TCP
// table; 0 when it cannot be told after five looks 20 ms apart.
DWORD findOwningProcess(int family, unsigned short peerPort, int listenPort);

// Whether a program's base name is the forwarder's.
bool isForwarderName(const wchar_t* baseName);
