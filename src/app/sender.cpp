#include "app/sender.h"

Sender::Sender() = default;

// Members go in the reverse order of their declaration, which the compiler
// guarantees: the encoder before the video objects, NVENC (which has
// registered the ring textures) before the ring and the device, and the
// device last.
Sender::~Sender() = default;
