/*
 * Puts scripted encoders into the transform registry and lets a test look into the running one.
 * addEncoder wraps a SimEncoder in a registry entry; when the program activates that entry, its
 * create function makes a Transform that works on the same SimEncoder, so a test holding the
 * encoder can still read the record once the transform is gone. The live pointer is guarded by the
 * encoder's own lock, the list of ids by a separate one.
 */
#include "platform/sim/mf/mf_sim.h"

#include <string>

#include "platform/linux/mf/mf_activate.h"
#include "platform/mf_registry.h"
#include "platform/sim/mf/mf_sim_transform.h"

namespace sim::mf {
namespace {

struct Registered {
    std::mutex lock;
    std::vector<std::string> ids;
    int next = 0;
};

Registered& registered() {
    // Never deleted, so the list and its mutex stay usable while other statics are being
    // destroyed.
    static Registered* r = new Registered();
    return *r;
}

platform::mf::RegisteredTransform entryFor(const std::shared_ptr<SimEncoder>& encoder, std::string id) {
    const EncoderScript& script = encoder->script();
    platform::mf::RegisteredTransform entry;
    entry.id = std::move(id);
    entry.friendlyName = script.friendlyName;
    // Hardware is tested first, so an encoder scripted as both hardware and async is listed as
    // hardware.
    entry.kind = script.hardware ? MFT_ENUM_FLAG_HARDWARE
                 : script.async  ? MFT_ENUM_FLAG_ASYNCMFT
                                 : MFT_ENUM_FLAG_SYNCMFT;
    entry.async = script.async;
    entry.adapter = script.adapter;
    // The capture keeps the encoder alive as long as the entry lives. The activation status is
    // read at each call, so a test may change it after adding the encoder; name, kind and adapter
    // are copied above.
    entry.create = [encoder](IMFTransform** transform) -> HRESULT {
        *transform = nullptr;
        if (FAILED(encoder->script().activate)) return encoder->script().activate;
        *transform = new Transform(encoder);
        encoder->mutableRecord().activated = true;
        return S_OK;
    };
    return entry;
}

}  // namespace

UINT32 SimEncoder::attribute(const GUID& key) const {
    UINT32 value = 0;
    platform::mf::AttributeMap* map =
        record_.attributes ? platform::mf::attributesOf(record_.attributes.get()) : nullptr;
    if (map == nullptr || FAILED(map->getUINT32(key, &value))) value = 0;
    return value;
}

const VARIANT* SimEncoder::setting(const GUID& property) const {
    for (auto it = record_.settings.rbegin(); it != record_.settings.rend(); ++it)
        if (it->first == property) return &it->second;
    return nullptr;
}

bool SimEncoder::queueEvent(MediaEventType type, HRESULT status) {
    std::lock_guard<std::mutex> guard(lock);
    if (live == nullptr || !script_.async) return false;
    // The lock stays held over the call: ~Transform needs it to clear live, so it cannot finish in
    // the middle.
    return SUCCEEDED(live->QueueEvent(type, GUID{}, status, nullptr));
}

IMFTransform* SimEncoder::transform() {
    std::lock_guard<std::mutex> guard(lock);
    return live;
}

ULONG SimEncoder::transformRefs() {
    std::lock_guard<std::mutex> guard(lock);
    return live != nullptr ? live->refCount() : 0;
}

IMFActivate* createActivate(const std::shared_ptr<SimEncoder>& encoder) {
    auto* activate = new platform::mf::TransformActivate(entryFor(encoder, "sim:direct"));
    if (!encoder->script().named) activate->DeleteItem(MFT_FRIENDLY_NAME_Attribute);
    return activate;
}

std::shared_ptr<SimEncoder> addEncoder(EncoderScript script) {
    auto encoder = std::make_shared<SimEncoder>(std::move(script));
    Registered& r = registered();
    std::lock_guard<std::mutex> guard(r.lock);
    // clearEncoders does not reset next, so ids are not reused: after sim:0 and sim:1 are cleared
    // comes sim:2.
    std::string id = "sim:" + std::to_string(r.next++);
    r.ids.push_back(id);
    platform::mf::registerTransform(entryFor(encoder, id));
    return encoder;
}

void clearEncoders() {
    Registered& r = registered();
    std::lock_guard<std::mutex> guard(r.lock);
    for (const std::string& id : r.ids) platform::mf::unregisterTransform(id);
    r.ids.clear();
}

void onlySimulatedEncoders() {
    clearEncoders();
    platform::mf::clearTransforms();
}

void restoreEncoders() {
    clearEncoders();
    platform::mf::restoreBuiltInTransforms();
}

std::vector<unsigned char> generatedPicture(int n) {
    // An IDR slice for the first picture, P slices after it; the picture
    // number follows seven bits a byte with the top bit set, so the payload
    // holds no start code.
    std::vector<unsigned char> bytes = {0, 0, 0, 1, static_cast<unsigned char>(n == 0 ? 0x65 : 0x41), 0x88};
    // For example, 300 is 2 * 128 + 44 and is written as 80 80 82 AC.
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<unsigned char>(0x80 | ((n >> (21 - 7 * k)) & 0x7F)));
    bytes.insert(bytes.end(), 10, 0xA5);
    return bytes;
}

}  // namespace sim::mf
