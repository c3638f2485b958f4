// The tablet's pointer on a wlroots compositor: a virtual pointer of the
// compositor's seat (zwlr_virtual_pointer_v1), moved to absolute places on
// the whole layout of outputs, its buttons the kernel's button codes, and
// smooth scrolling as continuous axis motion.
#pragma once

#include <memory>
#include <string>

#include "platform/pointer_injection.h"

namespace platform::wl {

std::unique_ptr<PointerInjector> openWlPointerInjector(std::string& reason);

}  // namespace platform::wl
