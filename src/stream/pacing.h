// Pacing of the streaming loop: when the next picture is due, how long a
// pass may wait for the next desktop update, and whether the encoder can
// take a picture now.
#pragma once

#include <cstdint>

class Sender;

namespace pacing {

// A picture may start once 85 % of the picture interval, times the skip
// factor, has passed since the previous one started: the slack lets a
// picture that arrives a little early through instead of a whole interval
// late.
std::uint64_t dueUs(std::uint64_t intervalUs, int skipFactor);

struct State {
    std::uint64_t lastEncodeUs = 0;  // nowUs() just before the latest encodeFrame
    bool pictureWaiting = false;     // an update has come that no picture has carried yet
    bool haveImage = false;          // desktopTexture holds a valid image
};

// Milliseconds AcquireNextFrame may wait in this pass.
unsigned acquireTimeoutMs(const Sender& sender, const State& state, std::uint64_t dueUs, std::uint64_t nowUs);

// Milliseconds the loop may sleep on an asynchronous encoder that holds
// pictures, before it looks at the desktop without waiting; 0 when it
// should not. Such an encoder wakes the loop with its output, so the loop
// neither polls it nor sends late: a desktop update meanwhile waits in the
// duplication, and no picture could start before the encoder is ready or
// the picture is due anyway.
unsigned encoderWaitMs(const Sender& sender, const State& state, std::uint64_t dueUs, std::uint64_t nowUs);

// A synchronous encoder (and NVENC) always is; an asynchronous one when it
// has asked for input or holds fewer pictures than the allowed depth.
bool encoderReady(const Sender& sender);

}  // namespace pacing
