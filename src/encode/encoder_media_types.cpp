#include "encode/encoder_media_types.h"

#include <algorithm>

#include "app/com_ptr.h"

namespace {

void setGeometry(IMFMediaType* type, int width, int height, int fps) {
    MFSetAttributeSize(type, MF_MT_FRAME_SIZE, static_cast<UINT32>(width), static_cast<UINT32>(height));
    MFSetAttributeRatio(type, MF_MT_FRAME_RATE, static_cast<UINT32>(fps), 1);
    MFSetAttributeRatio(type, MF_MT_PIXEL_ASPECT_RATIO, 1, 1);
}

// BT.709 limited range on both sides, as the converter writes it, so the
// encoder converts nothing and the stream's VUI says what the pixels are.
void setColour(IMFMediaType* type) {
    type->SetUINT32(MF_MT_VIDEO_PRIMARIES, MFVideoPrimaries_BT709);
    type->SetUINT32(MF_MT_TRANSFER_FUNCTION, MFVideoTransFunc_709);
    type->SetUINT32(MF_MT_YUV_MATRIX, MFVideoTransferMatrix_BT709);
    type->SetUINT32(MF_MT_VIDEO_NOMINAL_RANGE, MFNominalRange_16_235);
}

}  // namespace

HRESULT setOutputType(IMFTransform* transform, const Options& options, int width, int height) {
    CP<IMFMediaType> type;
    // Without a type object there is nothing to hand over: a null type
    // would clear the transform's output type instead of setting one.
    if (HRESULT hr = MFCreateMediaType(type.put()); FAILED(hr)) return hr;
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_H264);
    type->SetUINT32(MF_MT_AVG_BITRATE, static_cast<UINT32>(options.bitrate) * 1000u);
    type->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive);
    setGeometry(type.get(), width, height, options.fps);
    type->SetUINT32(MF_MT_MPEG2_PROFILE, eAVEncH264VProfile_High);
    setColour(type.get());
    return transform->SetOutputType(0, type.get(), 0);
}

HRESULT setInputType(IMFTransform* transform, const Options& options, int width, int height) {
    CP<IMFMediaType> type;
    if (HRESULT hr = MFCreateMediaType(type.put()); FAILED(hr)) return hr;
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_NV12);
    type->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive);
    setGeometry(type.get(), width, height, options.fps);
    setColour(type.get());
    return transform->SetInputType(0, type.get(), 0);
}

void readSequenceHeader(IMFTransform* transform, std::vector<unsigned char>& header) {
    CP<IMFMediaType> current;
    if (FAILED(transform->GetOutputCurrentType(0, current.put())) || !current) return;
    UINT32 size = 0;
    if (FAILED(current->GetBlobSize(MF_MT_MPEG_SEQUENCE_HEADER, &size)) || size == 0) return;
    header.resize(size);
    UINT32 got = 0;
    if (FAILED(current->GetBlob(MF_MT_MPEG_SEQUENCE_HEADER, header.data(), size, &got))) {
        header.clear();
        return;
    }
    header.resize(std::min(got, size));
}
