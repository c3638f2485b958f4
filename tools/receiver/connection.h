// The receiver's connection to the sender (or the sender's to it, with
// --listen).
#pragma once

#include "settings.h"

namespace receiver {

// The connected socket, or -1 once settings.waitSeconds have passed.
int openConnection(const Settings& s);

}  // namespace receiver
