#include "rgb_picture.h"

#include <png.h>

#include <cstdio>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace receiver {

RgbConverter::~RgbConverter() { sws_freeContext(context_); }

bool RgbConverter::convert(const AVFrame* frame, int width, int height, int pixelFormat,
                           std::vector<std::uint8_t>& out) {
    context_ = sws_getCachedContext(context_, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                    width, height, static_cast<AVPixelFormat>(pixelFormat),
                                    SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    if (context_ == nullptr) return false;
    // Without a colour description the stream is taken as BT.601, as
    // decoders generally do; the sender's streams always describe BT.709.
    int space = frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    int fullRange = frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    const int* coefficients = sws_getCoefficients(space);
    sws_setColorspaceDetails(context_, coefficients, fullRange, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16,
                             1 << 16);
    int bytesPerPixel = pixelFormat == AV_PIX_FMT_RGB24 ? 3 : 4;
    out.resize(static_cast<std::size_t>(width) * height * bytesPerPixel);
    std::uint8_t* planes[1] = {out.data()};
    int strides[1] = {width * bytesPerPixel};
    return sws_scale(context_, frame->data, frame->linesize, 0, frame->height, planes, strides) == height;
}

bool writePng(const char* path, const std::uint8_t* rgb, int width, int height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path, 0, rgb, width * 3, nullptr) != 0;
}

}  // namespace receiver
