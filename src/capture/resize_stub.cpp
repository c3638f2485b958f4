#include "app/sender.h"

bool Sender::resizeCapture(bool& changed) {
    changed = false;
    return false;
}
