// Which ring textures an encoder still holds. ProcessInput's page allows a
// sample to be used again only once the transform has let go of it, and an
// encoder with look-ahead keeps its input after the picture came out. Each
// ring texture goes to the encoder in a tracked sample whose release says
// when the texture may be written again. Where the system has no tracked
// samples, a texture counts as held until the picture came out.
#pragma once

#include "app/com_ptr.h"
#include "convert/ring_size.h"
#include "platform/mfobjects.h"

class RingRelease final {
public:
    RingRelease() = default;
    ~RingRelease();
    RingRelease(const RingRelease&) = delete;
    RingRelease& operator=(const RingRelease&) = delete;

    // A sample for ring texture `index`, held from now until the encoder
    // and everyone else have let go of it. False where samples cannot be
    // tracked (the caller makes an ordinary one, and tracking is off from
    // then on).
    bool trackedSample(int index, CP<IMFSample>& sample);
    // Whether releases are tracked.
    bool tracking() const { return tracking_; }
    // Whether ring texture `index` is in a sample someone still holds.
    bool held(int index) const;

    // The callback each tracked sample tells; one per ring texture.
    class Owner;

private:
    Owner* owners_[kRingSize] = {};  // one reference each, made with the first sample
    bool tracking_ = true;
};
