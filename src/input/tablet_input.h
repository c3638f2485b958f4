// --input: the page's pointer messages given to the desktop. Without it
// they are dropped, as the raw link drops the tablet's bytes.
#pragma once

#include <cstddef>
#include <memory>

#include "input/tablet_pointer.h"
#include "platform/pointer_injection.h"

class Sender;

struct TabletInput {
    // Declared before the pointer, so that the pointer, which lets go of
    // every held button when it goes, goes first.
    std::unique_ptr<PointerInjector> injector;
    std::unique_ptr<input::TabletPointer> pointer;
    bool tried = false;
};

// With --input, opens the desktop's way of taking input, once, and says
// whether input from the tablet is on (or why not: the stream goes on
// without it).
void startTabletInput(Sender& sender);
// A binary message from the page.
void takeTabletMessage(Sender& sender, const unsigned char* data, std::size_t size);
// Between messages: a long press that has come due.
void tickTabletInput(Sender& sender);
