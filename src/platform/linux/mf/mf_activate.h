// Activation objects as MFTEnumEx hands them out: attributes (the friendly
// name, MF_TRANSFORM_ASYNC for asynchronous encoders) and a factory that
// makes the transform on ActivateObject. As on Windows, the transform is made
// once and the same one is handed out again until ShutdownObject or
// DetachObject.
#pragma once

#include <mutex>

#include "platform/linux/mf/mf_attributes.h"
#include "platform/mf_registry.h"

namespace platform::mf {

class TransformActivate final : public WithAttributes<IMFActivate> {
public:
    explicit TransformActivate(const RegisteredTransform& entry);

    HRESULT ActivateObject(REFIID riid, void** object) override;
    HRESULT ShutdownObject() override;
    HRESULT DetachObject() override;

protected:
    ~TransformActivate() override;

private:
    // What ShutdownObject and DetachObject both do: the reference to the
    // transform made goes, and the next ActivateObject makes a new one.
    void letGoOfTransform();

    TransformFactory create_;
    std::mutex lock_;
    IMFTransform* made_ = nullptr;
};

}  // namespace platform::mf
