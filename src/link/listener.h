// The steps of the listener's life, apart so that tests can drive the
// accept loop on a real listener without the capture and encoder set-up.
#pragma once

#include "platform/win32.h"
#include "platform/winsock.h"

// 127.0.0.1 in host order: the only address listened on and the only one
// a tablet's connection (through the forwarder) comes from.
constexpr unsigned long kLoopback = 0x7F000001;

class Sender;

// A socket listening on 127.0.0.1:`port` with a backlog of one, or
// INVALID_SOCKET when it cannot be had. A port outside 1..65535 is refused
// here rather than bound by its low 16 bits: the listener would then sit
// on another port than the one the admission compares with, and refuse
// every connection.
SOCKET openListener(int port);

enum class Arrival { Admitted, Refused, AcceptFailed };

// Accepts the next connection into `sender.peerSocket` and admits or
// refuses it. Admission closes `listenSocket` (and sets it to
// INVALID_SOCKET); a refusal closes the connection and leaves
// `sender.peerSocket` INVALID_SOCKET.
Arrival admitNext(Sender& sender, SOCKET& listenSocket);

// Admits connections until one comes from the forwarder. False when accept
// fails (a stop request ends its wait that way); the listener is closed
// then too.
bool acceptTablet(Sender& sender, SOCKET& listenSocket);

// The process at the other end of the loopback connection from `peerPort`
// to `listenPort`, from the system TCP table; 0 when it cannot be told
// after five looks 20 ms apart.
DWORD findOwningProcess(unsigned short peerPort, int listenPort);

// Whether a program's base name is the forwarder's.
bool isForwarderName(const wchar_t* baseName);
