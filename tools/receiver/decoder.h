// H.264 decoding with libavcodec, tuned for the lowest delay: one thread
// (frame threads would hold pictures back) and low-delay output.
#pragma once

#include <cstddef>
#include <functional>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace receiver {

class Decoder {
public:
    Decoder() = default;
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    bool open();
    // Decodes one packet holding one whole picture; calls `onFrame` for each picture that comes out.
    // Returns the number of errors the decoder reported for it.
    int decode(const unsigned char* data, std::size_t size, const std::function<void(const AVFrame*)>& onFrame);

private:
    AVCodecContext* context_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
};

}  // namespace receiver
