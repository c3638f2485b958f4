/*
 * Gives Sender encoding steps that do nothing; those returning a result report success.
 */
#include "app/sender.h"

bool Sender::encodeFrame() { return true; }
bool Sender::drain() { return true; }
void Sender::pump() {}
