// Placeholder until the software video processor lands: the device offers
// no video interfaces.
#include "platform/linux/video_hooks.h"

namespace platform::video {
ID3D11VideoDevice* createVideoDevice(ID3D11Device*) { return nullptr; }
ID3D11VideoContext1* createVideoContext(ID3D11DeviceContext*) { return nullptr; }
}  // namespace platform::video
