// What a PipeWire stream of the compositor's lives by: a screen-cast session
// on the session bus (the desktop portal's, or mutter's own for a virtual
// monitor). The duplication holds it while it copies the stream.
#pragma once

namespace platform::portal {

class StreamSession {
public:
    virtual ~StreamSession() = default;
    // Handles what the bus has brought; true once the session was closed.
    virtual bool readBusAndSeeClosed() = 0;
};

}  // namespace platform::portal
