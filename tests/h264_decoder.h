// A libavcodec H.264 decoder for the encoder tests: feeds Annex-B pictures
// and keeps the decoded pictures and the stream's description. Kept apart
// from the platform headers, whose Windows names libavcodec need not see.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct DecodedPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> luma;     // width x height
    std::vector<std::uint8_t> chromaU;  // width/2 x height/2
    std::vector<std::uint8_t> chromaV;
    char pictureType = '?';  // 'I', 'P', 'B'
    bool keyFrame = false;
};

struct StreamDescription {
    int profile = -1;          // profile_idc as the decoder read it
    int colourPrimaries = -1;  // H.264 VUI numbers (1 = BT.709, 2 = unspecified)
    int transfer = -1;
    int matrix = -1;
    bool studioRange = false;  // video_full_range_flag 0
    int reorderDelay = -1;     // pictures the decoder must hold for reordering
    double frameRate = 0;      // from the VUI timing information; 0 when there is none
};

class H264Decoder {
public:
    H264Decoder();
    ~H264Decoder();
    H264Decoder(const H264Decoder&) = delete;
    H264Decoder& operator=(const H264Decoder&) = delete;

    // False when the decoder refuses the bytes.
    bool decode(const std::vector<std::uint8_t>& annexB);
    // Gives out what the decoder still holds.
    bool finish();
    const std::vector<DecodedPicture>& pictures() const { return pictures_; }
    StreamDescription description() const;

private:
    bool receive();
    struct State;
    std::unique_ptr<State> state_;
    std::vector<DecodedPicture> pictures_;
};

// NAL unit types (5 IDR slice, 1 other slice, 7 SPS, 8 PPS, ...) in order,
// and the slice_type of each slice unit (0/5 P, 1/6 B, 2/7 I).
struct NalSummary {
    std::vector<int> types;
    std::vector<int> sliceTypes;
    bool hasIdr() const;
    bool hasParameterSets() const;
};
NalSummary summarise(const std::vector<std::uint8_t>& annexB);
