// The statistics line, written every 5 seconds while a tablet is connected,
// and the NVENC line beside it; each starts a new window.
#pragma once

class Sender;

namespace statistics {

// Starts the first window.
void start(Sender& sender);
// Writes the lines and resets the window once it is 5 s old.
void step(Sender& sender);

}  // namespace statistics
