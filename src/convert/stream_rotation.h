// The video processor turns each picture upright (capture/rotation.h says
// how a rotated monitor's frames come): the conversion tells it how.
#pragma once

class Sender;

// Tells the video processor how to turn the frames, from the desktop's
// rotation; an unrotated monitor leaves the processor's optional rotation
// state alone.
void setStreamRotation(Sender& s);
