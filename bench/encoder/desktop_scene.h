// A 1080p desktop as the sender sees it while someone works: a page of text
// in an editor that is being typed into, a window being dragged across it,
// and a clock that ticks. Most of each picture stays as it was, as on a
// real desktop.
#pragma once

#include <cstdint>
#include <vector>

// NV12, width*height*3/2 bytes, rows without padding.
std::vector<std::uint8_t> desktopScene(int width, int height, int frame);

// The desktop standing still but for a text caret that blinks every
// picture: one macroblock changes, the least a picture that is sent can
// differ by, so what such a picture costs is the encoder's own floor.
std::vector<std::uint8_t> caretScene(int width, int height, int frame);

// All of the screen changing every picture: a page of text-like lines that
// scrolls up by three rows a picture beside a gradient moving sideways.
std::vector<std::uint8_t> wholeScreenScene(int width, int height, int frame);
