// The simulated encoder transform behind sim::mf::SimEncoder.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "platform/linux/mf/mf_events.h"
#include "platform/sim/mf/mf_sim.h"
#include "platform/unknown.h"

namespace sim::mf {

class Transform final : public platform::ComObject<IMFTransform, ICodecAPI, IMFMediaEventGenerator, IMFShutdown> {
public:
    explicit Transform(std::shared_ptr<SimEncoder> encoder);

    HRESULT QueryInterface(REFIID riid, void** object) override;

    // IMFTransform
    HRESULT GetAttributes(IMFAttributes** attributes) override;
    HRESULT GetInputStreamInfo(DWORD stream, MFT_INPUT_STREAM_INFO* info) override;
    HRESULT GetOutputStreamInfo(DWORD stream, MFT_OUTPUT_STREAM_INFO* info) override;
    HRESULT SetInputType(DWORD stream, IMFMediaType* type, DWORD flags) override;
    HRESULT SetOutputType(DWORD stream, IMFMediaType* type, DWORD flags) override;
    HRESULT GetInputCurrentType(DWORD stream, IMFMediaType** type) override;
    HRESULT GetOutputCurrentType(DWORD stream, IMFMediaType** type) override;
    HRESULT ProcessMessage(MFT_MESSAGE_TYPE message, ULONG_PTR param) override;
    HRESULT ProcessInput(DWORD stream, IMFSample* sample, DWORD flags) override;
    HRESULT ProcessOutput(DWORD flags, DWORD bufferCount, MFT_OUTPUT_DATA_BUFFER* buffers, DWORD* status) override;

    // ICodecAPI
    HRESULT IsSupported(const GUID* api) override;
    HRESULT GetValue(const GUID* api, VARIANT* value) override;
    HRESULT SetValue(const GUID* api, VARIANT* value) override;

    // IMFMediaEventGenerator
    HRESULT GetEvent(DWORD flags, IMFMediaEvent** event) override;
    HRESULT BeginGetEvent(IMFAsyncCallback* callback, IUnknown* state) override;
    HRESULT EndGetEvent(IMFAsyncResult* result, IMFMediaEvent** event) override;
    HRESULT QueueEvent(MediaEventType type, REFGUID extendedType, HRESULT status, const PROPVARIANT* value) override;

    // IMFShutdown, asynchronous only (as Windows requires of them and of
    // them alone): every later call fails with MF_E_SHUTDOWN.
    HRESULT Shutdown() override;
    HRESULT GetShutdownStatus(MFSHUTDOWN_STATUS* status) override;

private:
    ~Transform() override;
    // MF_E_TRANSFORM_ASYNC_LOCKED for an asynchronous transform that was not
    // unlocked yet, else S_OK.
    HRESULT locked();
    void queue(MediaEventType type, HRESULT status = S_OK);
    struct Picture {
        LONGLONG time = 0;
        LONGLONG duration = 0;
        CP<IMFSample> sample;        // held while the encoder needs it
        std::uint64_t contents = 0;  // of its GPU texture when it came in
    };
    // Counts the picture's texture as rewritten when it differs from what
    // came in.
    void check(const Picture& picture);
    // Lets go of kept samples beyond the look-ahead, or of all of them.
    void letGo(bool all);
    HRESULT writeOutput(MFT_OUTPUT_DATA_BUFFER& buffer, const Picture& picture);
    // Pictures kept inside before one can come out: the script's hold-back
    // and the B-pictures, for which the next anchor must have come in.
    int held() const { return script_.holdBack + bPictures_; }
    // Where in `inside_` the next picture in decode order is: the anchor
    // after the B-pictures first, then the B-pictures in presentation order.
    std::size_t nextInDecodeOrder() const;

    std::shared_ptr<SimEncoder> encoder_;
    EncoderScript& script_;
    EncoderRecord& record_;
    CP<IMFAttributes> attributes_;
    std::unique_ptr<platform::mf::EventQueue> events_;  // asynchronous only
    CP<IMFMediaType> output_;
    CP<IMFMediaType> input_;
    bool draining_ = false;
    bool shutDown_ = false;
    int credits_ = 0;  // input requests not yet answered
    std::deque<Picture> inside_;
    std::deque<Picture> kept_;  // out already, still held for the look-ahead
    int bPictures_ = 0;
};

}  // namespace sim::mf
