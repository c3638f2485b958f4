#include "platform/linux/encoder_transforms.h"

namespace platform::mf {

std::vector<BuiltInEncoder> builtInEncoders() { return {}; }

}  // namespace platform::mf
