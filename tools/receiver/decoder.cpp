#include "decoder.h"

#include <cstring>

namespace receiver {

Decoder::~Decoder() {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&context_);
}

bool Decoder::open() {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (codec == nullptr) return false;
    context_ = avcodec_alloc_context3(codec);
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (context_ == nullptr || packet_ == nullptr || frame_ == nullptr) return false;
    // Slice threads, one per CPU it may use: the sender's stream has a slice
    // per encoder thread, and slices decode side by side within the picture,
    // so no picture waits for the next as with frame threads.
    context_->thread_count = 0;
    context_->thread_type = FF_THREAD_SLICE;
    context_->flags |= AV_CODEC_FLAG_LOW_DELAY;
    return avcodec_open2(context_, codec, nullptr) == 0;
}

int Decoder::decode(const unsigned char* data, std::size_t size, const std::function<void(const AVFrame*)>& onFrame) {
    if (size == 0) return 0;
    int errors = 0;
    // The packet needs its own padded copy: the decoder may read past the end.
    if (av_new_packet(packet_, static_cast<int>(size)) != 0) return 1;
    std::memcpy(packet_->data, data, size);
    int sent = avcodec_send_packet(context_, packet_);
    av_packet_unref(packet_);
    if (sent < 0 && sent != AVERROR(EAGAIN)) ++errors;
    for (;;) {
        int got = avcodec_receive_frame(context_, frame_);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) break;
        if (got < 0) {
            ++errors;
            break;
        }
        // Concealed or corrupt pictures count as errors: the picture shown
        // is not the one that was sent.
        if (frame_->decode_error_flags != 0 || (frame_->flags & AV_FRAME_FLAG_CORRUPT) != 0) ++errors;
        onFrame(frame_);
        av_frame_unref(frame_);
    }
    return errors;
}

}  // namespace receiver
