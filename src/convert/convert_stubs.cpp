#include "app/log.h"
#include "app/sender.h"

bool Sender::initConvert() {
    logf("no video device");
    return false;
}
