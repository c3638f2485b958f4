// Pins the benchmark to the CPUs that were idlest over a short look, so
// that on a shared machine the figures are the encoder's and not the
// neighbours'.
#pragma once

// Pins the process to `count` CPUs and prints which.
void pinToIdlestCpus(int count);
