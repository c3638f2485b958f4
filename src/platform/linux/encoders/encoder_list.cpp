/*
 * Pairs an encoder engine with a synchronous or asynchronous transform, and offers the pairs as a
 * list whose entries create them on demand.
 */
#include "platform/linux/encoders/async_encoder_transform.h"
#include "platform/linux/encoders/encoder_transforms.h"
#include "platform/linux/encoders/mf_sync_transform.h"

namespace platform::mf {

HRESULT createX264Transform(int threads, IMFTransform** transform) {
    // Checked before anything is made, so a null pointer costs no engine and leaks no transform.
    if (transform == nullptr) return E_POINTER;
    auto* made = new SyncEncoderTransform(makeX264Engine());
    // The thread count goes in before the caller holds the transform, and so before types are set
    // or the engine opens.
    made->setThreads(threads);
    *transform = made;
    return S_OK;
}

HRESULT createOpenH264Transform(int threads, IMFTransform** transform) {
    if (transform == nullptr) return E_POINTER;
    auto* made = new SyncEncoderTransform(makeOpenH264Engine());
    made->setThreads(threads);
    *transform = made;
    return S_OK;
}

HRESULT createAsyncX264Transform(int threads, IMFTransform** transform) {
    if (transform == nullptr) return E_POINTER;
    auto* made = new AsyncEncoderTransform(makeX264Engine());
    made->setThreads(threads);
    *transform = made;
    return S_OK;
}

std::vector<BuiltInEncoder> builtInEncoders() {
    // Each lambda fixes the thread count at 0, so list users get the library's own choice; the
    // flag is true for the asynchronous transform.
    return {
        {"x264", L"x264 H.264 Encoder MFT", false, [](IMFTransform** t) { return createX264Transform(0, t); }},
        {"openh264", L"OpenH264 Encoder MFT", false, [](IMFTransform** t) { return createOpenH264Transform(0, t); }},
        {"x264-async", L"x264 H.264 Async Encoder MFT", true,
         [](IMFTransform** t) { return createAsyncX264Transform(0, t); }},
    };
}

}  // namespace platform::mf
