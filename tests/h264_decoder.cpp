#include "h264_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>

struct H264Decoder::State {
    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    StreamDescription description;
};

H264Decoder::H264Decoder() : state_(std::make_unique<State>()) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    state_->context = avcodec_alloc_context3(codec);
    state_->context->thread_count = 1;
    state_->context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    avcodec_open2(state_->context, codec, nullptr);
    state_->packet = av_packet_alloc();
    state_->frame = av_frame_alloc();
}

H264Decoder::~H264Decoder() {
    av_frame_free(&state_->frame);
    av_packet_free(&state_->packet);
    avcodec_free_context(&state_->context);
}

bool H264Decoder::decode(const std::vector<std::uint8_t>& annexB) {
    if (av_new_packet(state_->packet, static_cast<int>(annexB.size())) < 0) return false;
    std::copy(annexB.begin(), annexB.end(), state_->packet->data);
    int sent = avcodec_send_packet(state_->context, state_->packet);
    av_packet_unref(state_->packet);
    if (sent < 0) return false;
    return receive();
}

bool H264Decoder::finish() {
    if (avcodec_send_packet(state_->context, nullptr) < 0) return false;
    return receive();
}

bool H264Decoder::receive() {
    for (;;) {
        int got = avcodec_receive_frame(state_->context, state_->frame);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
        if (got < 0) return false;
        AVFrame* f = state_->frame;
        DecodedPicture p;
        p.width = f->width;
        p.height = f->height;
        for (int y = 0; y < f->height; ++y)
            p.luma.insert(p.luma.end(), f->data[0] + y * f->linesize[0], f->data[0] + y * f->linesize[0] + f->width);
        for (int y = 0; y < f->height / 2; ++y) {
            p.chromaU.insert(p.chromaU.end(), f->data[1] + y * f->linesize[1],
                             f->data[1] + y * f->linesize[1] + f->width / 2);
            p.chromaV.insert(p.chromaV.end(), f->data[2] + y * f->linesize[2],
                             f->data[2] + y * f->linesize[2] + f->width / 2);
        }
        p.pictureType = av_get_picture_type_char(f->pict_type);
        p.keyFrame = f->key_frame != 0;
        pictures_.push_back(std::move(p));
        StreamDescription& d = state_->description;
        d.profile = state_->context->profile & 0xff;  // without the constrained/intra flag bits
        d.colourPrimaries = f->color_primaries;
        d.transfer = f->color_trc;
        d.matrix = f->colorspace;
        d.studioRange = f->color_range == AVCOL_RANGE_MPEG;
        d.reorderDelay = state_->context->has_b_frames;
        AVRational rate = state_->context->framerate;
        d.frameRate = rate.den > 0 ? static_cast<double>(rate.num) / rate.den : 0;
        av_frame_unref(f);
    }
}

StreamDescription H264Decoder::description() const { return state_->description; }

namespace {
// Reads unsigned Exp-Golomb numbers from the start of a slice header.
class BitReader {
public:
    BitReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    int bit() {
        if (pos_ >= size_ * 8) return 0;
        int b = (data_[pos_ / 8] >> (7 - pos_ % 8)) & 1;
        ++pos_;
        return b;
    }
    unsigned ue() {
        int zeros = 0;
        while (bit() == 0 && zeros < 32) ++zeros;
        unsigned value = 0;
        for (int i = 0; i < zeros; ++i) value = (value << 1) | static_cast<unsigned>(bit());
        return (1u << zeros) - 1 + value;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};
}  // namespace

NalSummary summarise(const std::vector<std::uint8_t>& s) {
    NalSummary summary;
    for (std::size_t i = 0; i + 3 < s.size(); ++i) {
        if (s[i] != 0 || s[i + 1] != 0 || s[i + 2] != 1) continue;
        std::size_t at = i + 3;
        int type = s[at] & 0x1f;
        summary.types.push_back(type);
        if (type == 1 || type == 5) {
            BitReader bits(s.data() + at + 1, s.size() - at - 1);
            bits.ue();  // first_mb_in_slice
            summary.sliceTypes.push_back(static_cast<int>(bits.ue()));
        }
        i = at;
    }
    return summary;
}

bool NalSummary::hasIdr() const { return std::find(types.begin(), types.end(), 5) != types.end(); }
bool NalSummary::hasParameterSets() const {
    return std::find(types.begin(), types.end(), 7) != types.end() &&
           std::find(types.begin(), types.end(), 8) != types.end();
}
