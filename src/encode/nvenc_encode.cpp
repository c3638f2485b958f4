#include "encode/nvenc.h"

bool NvEnc::encode(int index, std::vector<unsigned char>& out, bool forceIdr) {
    // No encoder, or no texture behind this index: nothing to report, the
    // caller's own state says why.
    if (encoderHandle == nullptr || index < 0 || index >= kRingSize || registered[index] == nullptr) return false;

    NV_ENC_MAP_INPUT_RESOURCE map{};
    map.version = NV_ENC_MAP_INPUT_RESOURCE_VER;
    map.registeredResource = registered[index];
    NVENCSTATUS status = functions.nvEncMapInputResource(encoderHandle, &map);
    if (status != NV_ENC_SUCCESS) {
        fail("map failed", status);
        return false;
    }

    NV_ENC_PIC_PARAMS picture{};
    picture.version = NV_ENC_PIC_PARAMS_VER;
    picture.inputWidth = static_cast<std::uint32_t>(width);
    picture.inputHeight = static_cast<std::uint32_t>(height);
    picture.inputPitch = static_cast<std::uint32_t>(width);
    // The very first picture must be decodable on its own, whatever the
    // caller asks: a receiver joining now has nothing before it.
    if (frameCount == 0 || forceIdr) picture.encodePicFlags = NV_ENC_PIC_FLAG_FORCEIDR | NV_ENC_PIC_FLAG_OUTPUT_SPSPPS;
    picture.frameIdx = static_cast<std::uint32_t>(frameCount);
    picture.inputTimeStamp = frameCount;
    picture.inputBuffer = map.mappedResource;
    picture.outputBitstream = bitstream;
    picture.bufferFmt = map.mappedBufferFmt;
    picture.pictureStruct = NV_ENC_PIC_STRUCT_FRAME;
    // Counted before the call, so a failed picture still takes its number.
    ++frameCount;

    status = functions.nvEncEncodePicture(encoderHandle, &picture);
    if (status != NV_ENC_SUCCESS) {
        fail("encode failed", status);
        functions.nvEncUnmapInputResource(encoderHandle, map.mappedResource);
        return false;
    }

    NV_ENC_LOCK_BITSTREAM lock{};
    lock.version = NV_ENC_LOCK_BITSTREAM_VER;
    lock.outputBitstream = bitstream;
    lock.doNotWait = 0;  // synchronous: wait for this very picture
    status = functions.nvEncLockBitstream(encoderHandle, &lock);
    if (status != NV_ENC_SUCCESS) {
        fail("read-out failed", status);
        functions.nvEncUnmapInputResource(encoderHandle, map.mappedResource);
        return false;
    }
    const auto* bytes = static_cast<const unsigned char*>(lock.bitstreamBufferPtr);
    if (bytes != nullptr)
        out.assign(bytes, bytes + lock.bitstreamSizeInBytes);
    else
        out.clear();
    functions.nvEncUnlockBitstream(encoderHandle, bitstream);
    functions.nvEncUnmapInputResource(encoderHandle, map.mappedResource);
    return true;
}
