// The encoder settings the program's configuration leaves a 1080p60 x264
// transform with by default: 25 Mbit/s average, quality 85, GOP 240, low
// latency, real time; the thread count and the quality-versus-speed value
// (-1: none, as without --speed) as the benchmark asks.
#pragma once

#include "platform/linux/encoders/encoder_engine.h"

inline platform::mf::EncoderSettings programSettings(int threads, int qualityVsSpeed) {
    platform::mf::EncoderSettings s;
    s.width = 1920;
    s.height = 1080;
    s.fpsNumerator = 60;
    s.averageBitrate = 25000 * 1000;
    s.lowLatency = true;
    s.realTime = true;
    s.quality = 85;
    s.gop = 240;
    s.threads = threads;
    s.qualityVsSpeed = qualityVsSpeed;
    return s;
}
