#include "app/log.h"
#include "app/sender.h"

int Sender::stream() {
    logf("tablet disconnected");
    return 0;
}
