// The display name of an enumerated encoder, for log lines.
#pragma once

#include <string>

#include "platform/mfobjects.h"

// The friendly name in UTF-8, at most 255 bytes and cut between characters
// when longer, or "(unnamed encoder)" when the activation object has none.
std::string encoderNameOf(IMFActivate* activate);
