// What a refused DuplicateOutput means to the person at the PC. Most
// refusals say nothing a person could act on and are shown by their code
// alone; these two have a cause outside the program that the person can
// end (unlock the PC, answer the prompt, close another capturing program).
#pragma once

#include "platform/dxgi.h"

// The words for `hr`, or null for a status shown by its code alone.
const char* duplicationRefusalWords(HRESULT hr);
