// The simulated driver's state, shared by its session and picture entry
// points.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/sim/nvenc/nvenc_sim.h"

namespace sim::nvenc::detail {

struct Registration {
    void* resource = nullptr;
    int index = 0;
    int mapped = 0;  // outstanding mappings
};

struct Mapping {
    Registration* registration = nullptr;
};

struct Bitstream {
    std::vector<unsigned char> bytes;
    bool filled = false;
    bool locked = false;
};

struct Session {
    bool initialized = false;
    std::string lastError;
    NV_ENC_CONFIG config{};
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t sinceIdr = 0;
    std::vector<std::unique_ptr<Registration>> registrations;
    std::vector<std::unique_ptr<Mapping>> mappings;
    std::vector<std::unique_ptr<Bitstream>> bitstreams;
};

struct Driver {
    DriverScript script;
    DriverRecord record;
    std::vector<std::unique_ptr<Session>> sessions;
};

Driver& driver();
// The live session behind a handle, or null.
Session* sessionOf(void* handle);
// Records the call and returns the status armed for it in the fault plan
// (0 when none), remembering the scripted driver text for a failure.
NVENCSTATUS enter(const char* entry, Session* session);
// A refused call: `status` with `why` as the driver's last-error text.
NVENCSTATUS refuse(Session* session, NVENCSTATUS status, const std::string& why);
// Whether `version` is `expected`; otherwise refuses with INVALID_VERSION.
bool versionOk(Session* session, const char* structure, std::uint32_t version, std::uint32_t expected,
               NVENCSTATUS& status);

// Whether bytes [from, to) of `structure` are all zero. A driver reads its
// reserved members as "not asked for", so a caller that leaves stale bytes
// there asks for something it never meant.
bool zeroBetween(const void* structure, std::size_t from, std::size_t to);
template <typename T>
bool reservedZero(Session* session, const char* structure, const T& params,
                  std::initializer_list<std::pair<std::size_t, std::size_t>> ranges, NVENCSTATUS& status) {
    for (const auto& [from, to] : ranges) {
        if (zeroBetween(&params, from, to == 0 ? sizeof(T) : to)) continue;
        status = refuse(session, NV_ENC_ERR_INVALID_PARAM, std::string(structure) + ": reserved bytes not zero");
        return false;
    }
    return true;
}

// Picture entry points (nvenc_sim_pictures.cpp).
NVENCSTATUS NVENCAPI registerResource(void* encoder, NV_ENC_REGISTER_RESOURCE* params);
NVENCSTATUS NVENCAPI unregisterResource(void* encoder, NV_ENC_REGISTERED_PTR resource);
NVENCSTATUS NVENCAPI createBitstreamBuffer(void* encoder, NV_ENC_CREATE_BITSTREAM_BUFFER* params);
NVENCSTATUS NVENCAPI destroyBitstreamBuffer(void* encoder, NV_ENC_OUTPUT_PTR buffer);
NVENCSTATUS NVENCAPI mapInputResource(void* encoder, NV_ENC_MAP_INPUT_RESOURCE* params);
NVENCSTATUS NVENCAPI unmapInputResource(void* encoder, NV_ENC_INPUT_PTR mapped);
NVENCSTATUS NVENCAPI encodePicture(void* encoder, NV_ENC_PIC_PARAMS* params);
NVENCSTATUS NVENCAPI lockBitstream(void* encoder, NV_ENC_LOCK_BITSTREAM* params);
NVENCSTATUS NVENCAPI unlockBitstream(void* encoder, NV_ENC_OUTPUT_PTR buffer);

}  // namespace sim::nvenc::detail
