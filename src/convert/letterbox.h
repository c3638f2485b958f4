// Where a desktop image of one size goes inside a picture of another: as
// large as fits with its aspect ratio kept, centred, every edge on an even
// pixel (NV12 chroma covers 2x2 pixels, so an odd edge would smear the black
// bars into the picture's first column or row).
#pragma once

#include "platform/win32.h"

// `pictureWidth` x `pictureHeight` is the picture, `width` x `height` the
// desktop image (both positive).
RECT letterbox(int pictureWidth, int pictureHeight, int width, int height);
