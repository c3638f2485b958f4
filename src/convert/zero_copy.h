// The zero-copy side of the conversion set-up.
#pragma once

class Sender;

// Makes the ring of four NV12 textures and their output views, makes the
// device safe for the encoder's threads, and gives it to a new DXGI device
// manager; true with `zeroCopy` set when all of it worked.
bool makeZeroCopy(Sender& sender);
