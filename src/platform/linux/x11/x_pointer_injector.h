// The tablet's pointer on the X server: XTEST's fake input, which the
// server treats as the core pointer's own motion and buttons. The wheel is
// buttons 4 to 7, one press and release per notch.
#pragma once

#include <memory>
#include <string>

#include "platform/pointer_injection.h"

namespace platform::x {

std::unique_ptr<PointerInjector> openXPointerInjector(std::string& reason);

}  // namespace platform::x
