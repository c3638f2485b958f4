// Link-speed adaptation: when handing pictures to the socket takes too long
// the picture rate is halved (every 2nd, then every 4th interval), and it is
// raised a step again after a run of quick windows, a run that doubles each
// time a rise proves premature.
#pragma once

#include <cstdint>

class Sender;

class LinkAdaptation {
public:
    LinkAdaptation(std::uint64_t intervalUs, std::uint64_t nowUs) : windowStartUs(nowUs), intervalUs_(intervalUs) {}

    // Evaluates the window once it is over 2 s old; reads and resets the
    // Sender's link sums and may change skipFactor.
    void step(Sender& sender, std::uint64_t nowUs);

    int skipFactor = 1;
    std::uint64_t windowStartUs;
    int quickWindows = 0;
    int quickNeeded = 8;
    // Starts high, so that the first fall is never taken for a premature rise.
    int windowsSinceStepUp = 100;

private:
    void closeWindow(Sender& sender);
    std::uint64_t intervalUs_;
};
