#include <algorithm>

#include "platform/linux/d3d/texture.h"
#include "platform/sim/nvenc/nvenc_sim_state.h"

namespace sim::nvenc::detail {
namespace {

Registration* registrationOf(Session& session, void* handle) {
    for (auto& r : session.registrations)
        if (r.get() == handle) return r.get();
    return nullptr;
}

Mapping* mappingOf(Session& session, void* handle) {
    for (auto& m : session.mappings)
        if (m.get() == handle) return m.get();
    return nullptr;
}

Bitstream* bitstreamOf(Session& session, void* handle) {
    for (auto& b : session.bitstreams)
        if (b.get() == handle) return b.get();
    return nullptr;
}

template <typename T>
void eraseOwned(std::vector<std::unique_ptr<T>>& owned, T* item) {
    owned.erase(std::remove_if(owned.begin(), owned.end(), [item](auto& p) { return p.get() == item; }), owned.end());
}

void appendNal(std::vector<unsigned char>& out, const std::vector<unsigned char>& nal) {
    static const unsigned char startCode[4] = {0, 0, 0, 1};
    out.insert(out.end(), startCode, startCode + 4);
    out.insert(out.end(), nal.begin(), nal.end());
}

}  // namespace

NVENCSTATUS NVENCAPI registerResource(void* encoder, NV_ENC_REGISTER_RESOURCE* params) {
    Session* session = sessionOf(encoder);
    if (NVENCSTATUS status = enter("nvEncRegisterResource", session)) return status;
    if (session == nullptr) return NV_ENC_ERR_INVALID_ENCODERDEVICE;
    if (params == nullptr) return refuse(session, NV_ENC_ERR_INVALID_PTR, "no registration");
    driver().record.registrations.push_back(*params);
    NVENCSTATUS status = NV_ENC_SUCCESS;
    if (!versionOk(session, "NV_ENC_REGISTER_RESOURCE", params->version, NV_ENC_REGISTER_RESOURCE_VER, status) ||
        !reservedZero(session, "NV_ENC_REGISTER_RESOURCE", *params, {{48, 0}}, status))
        return status;
    if (!session->initialized) return refuse(session, NV_ENC_ERR_ENCODER_NOT_INITIALIZED, "not initialised");
    if (params->resourceType != NV_ENC_INPUT_RESOURCE_TYPE_DIRECTX || params->bufferUsage != NV_ENC_INPUT_IMAGE ||
        params->bufferFormat != NV_ENC_BUFFER_FORMAT_NV12)
        return refuse(session, NV_ENC_ERR_INVALID_PARAM, "only NV12 Direct3D input images");
    auto* texture = platform::d3d::textureFrom(static_cast<IUnknown*>(params->resourceToRegister));
    if (texture == nullptr || !texture->isNv12())
        return refuse(session, NV_ENC_ERR_RESOURCE_REGISTER_FAILED, "not an NV12 texture");
    if (params->width != session->width || params->height != session->height || texture->width() < params->width ||
        texture->height() < params->height)
        return refuse(session, NV_ENC_ERR_INVALID_PARAM, "registration size does not match the session");
    auto registration = std::make_unique<Registration>();
    registration->resource = params->resourceToRegister;
    registration->index = static_cast<int>(driver().record.registrations.size()) - 1;
    params->registeredResource = registration.get();
    session->registrations.push_back(std::move(registration));
    ++driver().record.liveRegistrations;
    return NV_ENC_SUCCESS;
}

NVENCSTATUS NVENCAPI unregisterResource(void* encoder, NV_ENC_REGISTERED_PTR resource) {
    Session* session = sessionOf(encoder);
    if (NVENCSTATUS status = enter("nvEncUnregisterResource", session)) return status;
    if (session == nullptr) return NV_ENC_ERR_INVALID_ENCODERDEVICE;
    Registration* registration = registrationOf(*session, resource);
    if (registration == nullptr) return refuse(session, NV_ENC_ERR_RESOURCE_NOT_REGISTERED, "not registered");
    if (registration->mapped > 0) return refuse(session, NV_ENC_ERR_INVALID_CALL, "still mapped");
    eraseOwned(session->registrations, registration);
    --driver().record.liveRegistrations;
    return NV_ENC_SUCCESS;
}

NVENCSTATUS NVENCAPI createBitstreamBuffer(void* encoder, NV_ENC_CREATE_BITSTREAM_BUFFER* params) {
    Session* session = sessionOf(encoder);
    if (NVENCSTATUS status = enter("nvEncCreateBitstreamBuffer", session)) return status;
    if (session == nullptr) return NV_ENC_ERR_INVALID_ENCODERDEVICE;
    if (params == nullptr) return refuse(session, NV_ENC_ERR_INVALID_PTR, "no buffer structure");
    NVENCSTATUS status = NV_ENC_SUCCESS;
    if (!versionOk(session, "NV_ENC_CREATE_BITSTREAM_BUFFER", params->version, NV_ENC_CREATE_BITSTREAM_BUFFER_VER,
                   status) ||
        !reservedZero(session, "NV_ENC_CREATE_BITSTREAM_BUFFER", *params, {{4, 16}, {24, 0}}, status))
        return status;
    if (!session->initialized) return refuse(session, NV_ENC_ERR_ENCODER_NOT_INITIALIZED, "not initialised");
    session->bitstreams.push_back(std::make_unique<Bitstream>());
    params->bitstreamBuffer = session->bitstreams.back().get();
    ++driver().record.liveBitstreams;
    return NV_ENC_SUCCESS;
}

NVENCSTATUS NVENCAPI destroyBitstreamBuffer(void* encoder, NV_ENC_OUTPUT_PTR buffer) {
    Session* session = sessionOf(encoder);
    if (NVENCSTATUS status = enter("nvEncDestroyBitstreamBuffer", session)) return status;
    if (session == nullptr) return NV_ENC_ERR_INVALID_ENCODERDEVICE;
    Bitstream* bitstream = bitstreamOf(*session, buffer);
    if (bitstream == nullptr) return refuse(session, NV_ENC_ERR_INVALID_PTR, "unknown bitstream buffer");
    if (bitstream->locked) --driver().record.lockedBitstreams;
    eraseOwned(session->bitstreams, bitstream);
    --driver().record.liveBitstreams;
    return NV_ENC_SUCCESS;
}

NVENCSTATUS NVENCAPI mapInputResource(void* encoder, NV_ENC_MAP_INPUT_RESOURCE* params) {
    Session* session = sessionOf(encoder);
    if (NVENCSTATUS status = enter("nvEncMapInputResource", session)) return status;
    if (session == nullptr) return NV_ENC_ERR_INVALID_ENCODERDEVICE;
    if (params == nullptr) return refuse(session, NV_ENC_ERR_INVALID_PTR, "no map structure");
    NVENCSTATUS status = NV_ENC_SUCCESS;
    if (!versionOk(session, "NV_ENC_MAP_INPUT_RESOURCE", params->version, NV_ENC_MAP_INPUT_RESOURCE_VER, status) ||
        !reservedZero(session, "NV_ENC_MAP_INPUT_RESOURCE", *params, {{4, 16}, {36, 0}}, status))
        return status;
    Registration* registration = registrationOf(*session, params->registeredResource);
    if (registration == nullptr) return refuse(session, NV_ENC_ERR_RESOURCE_NOT_REGISTERED, "not registered");
    ++registration->mapped;
    session->mappings.push_back(std::make_unique<Mapping>(Mapping{registration}));
    params->mappedResource = session->mappings.back().get();
    params->mappedBufferFmt = NV_ENC_BUFFER_FORMAT_NV12;
    ++driver().record.liveMappings;
    return NV_ENC_SUCCESS;
}

NVENCSTATUS NVENCAPI unmapInputResource(void* encoder, NV_ENC_INPUT_PTR mapped) {
    Session* session = sessionOf(encoder);
    if (NVENCSTATUS status = enter("nvEncUnmapInputResource", session)) return status;
    if (session == nullptr) return NV_ENC_ERR_INVALID_ENCODERDEVICE;
    Mapping* mapping = mappingOf(*session, mapped);
    if (mapping == nullptr) return refuse(session, NV_ENC_ERR_RESOURCE_NOT_MAPPED, "not mapped");
    --mapping->registration->mapped;
    eraseOwned(session->mappings, mapping);
    --driver().record.liveMappings;
    return NV_ENC_SUCCESS;
}

NVENCSTATUS NVENCAPI encodePicture(void* encoder, NV_ENC_PIC_PARAMS* params) {
    Session* session = sessionOf(encoder);
    if (NVENCSTATUS status = enter("nvEncEncodePicture", session)) return status;
    if (session == nullptr) return NV_ENC_ERR_INVALID_ENCODERDEVICE;
    if (params == nullptr) return refuse(session, NV_ENC_ERR_INVALID_PTR, "no picture structure");
    NVENCSTATUS status = NV_ENC_SUCCESS;
    if (!versionOk(session, "NV_ENC_PIC_PARAMS", params->version, NV_ENC_PIC_PARAMS_VER, status) ||
        !reservedZero(session, "NV_ENC_PIC_PARAMS", *params, {{32, 40}, {56, 64}, {72, 0}}, status))
        return status;
    Mapping* mapping = mappingOf(*session, params->inputBuffer);
    Bitstream* bitstream = bitstreamOf(*session, params->outputBitstream);
    if (mapping == nullptr) return refuse(session, NV_ENC_ERR_RESOURCE_NOT_MAPPED, "input not mapped");
    if (bitstream == nullptr || bitstream->locked)
        return refuse(session, NV_ENC_ERR_INVALID_PARAM, "output buffer unknown or locked");
    if (params->inputWidth != session->width || params->inputHeight != session->height ||
        params->inputPitch < params->inputWidth || params->bufferFmt != NV_ENC_BUFFER_FORMAT_NV12 ||
        params->pictureStruct != NV_ENC_PIC_STRUCT_FRAME)
        return refuse(session, NV_ENC_ERR_INVALID_PARAM, "picture does not match the session");

    // Picture-type decision: forced, or the IDR period has come round.
    const DriverScript& script = driver().script;
    const NV_ENC_CONFIG_H264& h264 = session->config.encodeCodecConfig.h264Config;
    bool idr = (params->encodePicFlags & NV_ENC_PIC_FLAG_FORCEIDR) != 0 || session->sinceIdr >= h264.idrPeriod;
    bool withSets = (params->encodePicFlags & NV_ENC_PIC_FLAG_OUTPUT_SPSPPS) != 0 || (idr && h264.repeatSPSPPS);
    session->sinceIdr = idr ? 1 : session->sinceIdr + 1;

    EncodedPicture picture{*params, idr, withSets, mapping->registration->index, {}};
    if (withSets) {
        appendNal(picture.bytes, script.sps);
        appendNal(picture.bytes, script.pps);
    }
    // The slice carries the picture number (seven bits a byte, top bit set,
    // so no start code can appear in it) and the first luma byte of the
    // texture it read, so a test can tell which picture and texture it is.
    std::vector<unsigned char> slice(std::max<std::size_t>(script.sliceBytes, 6), 0xA5);
    slice[0] = idr ? 0x65 : 0x41;
    for (int k = 0; k < 4; ++k)
        slice[1 + k] = static_cast<unsigned char>(0x80 | ((params->frameIdx >> (21 - 7 * k)) & 0x7F));
    const auto* texture = platform::d3d::textureFrom(static_cast<IUnknown*>(mapping->registration->resource));
    slice[5] = texture != nullptr ? texture->row(0)[0] : 0;
    appendNal(picture.bytes, slice);

    bitstream->bytes = picture.bytes;
    bitstream->filled = true;
    driver().record.pictures.push_back(std::move(picture));
    return NV_ENC_SUCCESS;
}

NVENCSTATUS NVENCAPI lockBitstream(void* encoder, NV_ENC_LOCK_BITSTREAM* params) {
    Session* session = sessionOf(encoder);
    if (NVENCSTATUS status = enter("nvEncLockBitstream", session)) return status;
    if (session == nullptr) return NV_ENC_ERR_INVALID_ENCODERDEVICE;
    if (params == nullptr) return refuse(session, NV_ENC_ERR_INVALID_PTR, "no lock structure");
    NVENCSTATUS status = NV_ENC_SUCCESS;
    // Only doNotWait (bit 0 of the word at 4) may be set among the flags.
    if (!versionOk(session, "NV_ENC_LOCK_BITSTREAM", params->version, NV_ENC_LOCK_BITSTREAM_VER, status) ||
        !reservedZero(session, "NV_ENC_LOCK_BITSTREAM", *params, {{16, 24}, {64, 0}}, status))
        return status;
    if (params->ltrFrame != 0 || params->getRCStats != 0 || params->reservedBitFields != 0)
        return refuse(session, NV_ENC_ERR_INVALID_PARAM, "NV_ENC_LOCK_BITSTREAM: reserved flags set");
    Bitstream* bitstream = bitstreamOf(*session, params->outputBitstream);
    if (bitstream == nullptr || bitstream->locked)
        return refuse(session, NV_ENC_ERR_INVALID_PARAM, "output buffer unknown or locked");
    if (!bitstream->filled) return refuse(session, NV_ENC_ERR_INVALID_CALL, "nothing encoded into this buffer");
    bitstream->locked = true;
    ++driver().record.lockedBitstreams;
    params->bitstreamBufferPtr = bitstream->bytes.data();
    params->bitstreamSizeInBytes = static_cast<std::uint32_t>(bitstream->bytes.size());
    return NV_ENC_SUCCESS;
}

NVENCSTATUS NVENCAPI unlockBitstream(void* encoder, NV_ENC_OUTPUT_PTR buffer) {
    Session* session = sessionOf(encoder);
    if (NVENCSTATUS status = enter("nvEncUnlockBitstream", session)) return status;
    if (session == nullptr) return NV_ENC_ERR_INVALID_ENCODERDEVICE;
    Bitstream* bitstream = bitstreamOf(*session, buffer);
    if (bitstream == nullptr || !bitstream->locked) return refuse(session, NV_ENC_ERR_INVALID_CALL, "not locked");
    bitstream->locked = false;
    bitstream->filled = false;
    --driver().record.lockedBitstreams;
    return NV_ENC_SUCCESS;
}

}  // namespace sim::nvenc::detail
