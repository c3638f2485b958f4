#include "encoder_harness.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "h264_decoder.h"
#include "platform/linux/d3d/texture.h"

namespace {
void setVideoBasics(IMFMediaType* type, const GUID& subtype) {
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    type->SetGUID(MF_MT_SUBTYPE, subtype);
}
void setPictureAttributes(IMFMediaType* type, const EncoderOptions& o) {
    type->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive);
    MFSetAttributeSize(type, MF_MT_FRAME_SIZE, o.width, o.height);
    MFSetAttributeRatio(type, MF_MT_FRAME_RATE, o.fps, 1);
    MFSetAttributeRatio(type, MF_MT_PIXEL_ASPECT_RATIO, 1, 1);
}
void setColour(IMFMediaType* type) {
    type->SetUINT32(MF_MT_VIDEO_PRIMARIES, MFVideoPrimaries_BT709);
    type->SetUINT32(MF_MT_TRANSFER_FUNCTION, MFVideoTransFunc_709);
    type->SetUINT32(MF_MT_YUV_MATRIX, MFVideoTransferMatrix_BT709);
    type->SetUINT32(MF_MT_VIDEO_NOMINAL_RANGE, MFNominalRange_16_235);
}
HRESULT setUi4(ICodecAPI* api, const GUID& property, UINT32 value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_UI4;
    v.ulVal = value;
    return api->SetValue(&property, &v);
}
}  // namespace

HRESULT configureLikeTheProgram(IMFTransform* transform, const EncoderOptions& o, IMFDXGIDeviceManager* manager,
                                EncoderUnderTest& out, std::string* step) {
    auto failed = [&](const char* name, HRESULT hr) {
        if (step != nullptr) *step = name;
        return hr;
    };
    CP<IMFAttributes> attributes;
    UINT32 async = 0;
    if (SUCCEEDED(transform->GetAttributes(attributes.put())) && attributes) {
        attributes->GetUINT32(MF_TRANSFORM_ASYNC, &async);
        if (async != 0) attributes->SetUINT32(MF_TRANSFORM_ASYNC_UNLOCK, 1);
        if (o.lowLatency) attributes->SetUINT32(MF_LOW_LATENCY, 1);
    }
    if (manager != nullptr) {
        HRESULT hr = transform->ProcessMessage(MFT_MESSAGE_SET_D3D_MANAGER, reinterpret_cast<ULONG_PTR>(manager));
        if (FAILED(hr)) return failed("device manager", hr);
    }
    CP<IMFMediaType> output;
    MFCreateMediaType(output.put());
    setVideoBasics(output.get(), MFVideoFormat_H264);
    output->SetUINT32(MF_MT_AVG_BITRATE, o.bitrate * 1000);
    setPictureAttributes(output.get(), o);
    output->SetUINT32(MF_MT_MPEG2_PROFILE, eAVEncH264VProfile_High);
    setColour(output.get());
    if (HRESULT hr = transform->SetOutputType(0, output.get(), 0); FAILED(hr)) return failed("output type", hr);

    CP<ICodecAPI> api;
    if (SUCCEEDED(transform->QueryInterface(IID_ICodecAPI, api.putVoid()))) {
        VARIANT on;
        VariantInit(&on);
        on.vt = VT_BOOL;
        on.boolVal = o.lowLatency ? VARIANT_TRUE : VARIANT_FALSE;
        api->SetValue(&CODECAPI_AVLowLatencyMode, &on);
        on.boolVal = VARIANT_TRUE;
        api->SetValue(&CODECAPI_AVEncCommonRealTime, &on);
        bool quality = false;
        if (!o.vbr && SUCCEEDED(setUi4(api.get(), CODECAPI_AVEncCommonRateControlMode,
                                       eAVEncCommonRateControlMode_Quality))) {
            quality = true;
            if (HRESULT hr = setUi4(api.get(), CODECAPI_AVEncCommonQuality, o.quality); FAILED(hr))
                return failed("quality", hr);
        }
        if (!quality) {
            setUi4(api.get(), CODECAPI_AVEncCommonRateControlMode, eAVEncCommonRateControlMode_PeakConstrainedVBR);
            if (HRESULT hr = setUi4(api.get(), CODECAPI_AVEncCommonMeanBitRate, o.bitrate * 1000); FAILED(hr))
                return failed("mean bit rate", hr);
            if (HRESULT hr = setUi4(api.get(), CODECAPI_AVEncCommonMaxBitRate, o.maxrate * 1000); FAILED(hr))
                return failed("max bit rate", hr);
        }
        if (o.speed >= 0) {
            if (HRESULT hr = setUi4(api.get(), CODECAPI_AVEncCommonQualityVsSpeed, static_cast<UINT32>(o.speed));
                FAILED(hr))
                return failed("quality-vs-speed", hr);
        }
        if (HRESULT hr = setUi4(api.get(), CODECAPI_AVEncMPVGOPSize, o.gop); FAILED(hr)) return failed("GOP size", hr);
        if (HRESULT hr = setUi4(api.get(), CODECAPI_AVEncMPVDefaultBPictureCount, 0); FAILED(hr))
            return failed("B-frames", hr);
    }

    CP<IMFMediaType> input;
    MFCreateMediaType(input.put());
    setVideoBasics(input.get(), MFVideoFormat_NV12);
    setPictureAttributes(input.get(), o);
    setColour(input.get());
    if (HRESULT hr = transform->SetInputType(0, input.get(), 0); FAILED(hr)) return failed("input type", hr);

    MFT_OUTPUT_STREAM_INFO info{};
    transform->GetOutputStreamInfo(0, &info);
    out.providesSamples = (info.dwFlags & 0x300) != 0;
    out.outputBufferSize = info.cbSize > 4194304 ? info.cbSize : 4194304;

    transform->ProcessMessage(MFT_MESSAGE_COMMAND_FLUSH, 0);
    transform->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0);
    if (o.startOfStream) transform->ProcessMessage(MFT_MESSAGE_NOTIFY_START_OF_STREAM, 0);

    CP<IMFMediaType> current;
    UINT32 size = 0;
    if (SUCCEEDED(transform->GetOutputCurrentType(0, current.put())) &&
        SUCCEEDED(current->GetBlobSize(MF_MT_MPEG_SEQUENCE_HEADER, &size)) && size > 0) {
        out.sequenceHeader.resize(size);
        current->GetBlob(MF_MT_MPEG_SEQUENCE_HEADER, out.sequenceHeader.data(), size, nullptr);
    }
    transform->AddRef();
    out.transform.attach(transform);
    out.async = async != 0;
    if (out.async) transform->QueryInterface(IID_IMFMediaEventGenerator, out.events.putVoid());
    return S_OK;
}

std::vector<std::uint8_t> desktopPicture(UINT32 w, UINT32 h, int frame) {
    std::vector<std::uint8_t> p(static_cast<std::size_t>(w) * h * 3 / 2);
    std::uint8_t* luma = p.data();
    std::uint8_t* chroma = p.data() + static_cast<std::size_t>(w) * h;
    const UINT32 winX = (40 + 6 * static_cast<UINT32>(frame)) % (w / 2), winY = h / 4;
    for (UINT32 y = 0; y < h; ++y) {
        for (UINT32 x = 0; x < w; ++x) {
            std::uint8_t v = 220;                                      // light background
            if (y < 16) v = 60;                                        // title bar
            bool glyphRow = (y % 14) >= 4 && (y % 14) < 11;
            bool glyph = glyphRow && (x % 8) < 5 && ((x / 8 + y / 14) % 5) != 0 && ((x * 7 + y * 3) % 11) < 6;
            if (y >= 16 && glyph) v = 40;                              // dark text
            if (x >= winX && x < winX + w / 3 && y >= winY && y < winY + h / 3) v = 130 + ((x + y) & 15);
            luma[static_cast<std::size_t>(y) * w + x] = v;
        }
    }
    for (UINT32 y = 0; y < h / 2; ++y) {
        for (UINT32 x = 0; x < w / 2; ++x) {
            std::uint8_t cb = 128, cr = 128;
            if (y < 8) cb = 160, cr = 110;  // blue-ish title bar
            if (2 * x >= winX && 2 * x < winX + w / 3 && 2 * y >= winY && 2 * y < winY + h / 3) cb = 90, cr = 170;
            chroma[static_cast<std::size_t>(y) * w + 2 * x] = cb;
            chroma[static_cast<std::size_t>(y) * w + 2 * x + 1] = cr;
        }
    }
    return p;
}

HRESULT submitPicture(EncoderUnderTest& e, const std::vector<std::uint8_t>& nv12, UINT32 w, UINT32 h, bool surface,
                      int index, UINT32 fps) {
    CP<IMFMediaBuffer> buffer;
    const DWORD length = w * h * 3 / 2;
    if (surface) {
        D3D11_TEXTURE2D_DESC desc{};
        desc.Width = w;
        desc.Height = h;
        desc.MipLevels = 1;
        desc.ArraySize = 1;
        desc.Format = DXGI_FORMAT_NV12;
        desc.SampleDesc.Count = 1;
        desc.BindFlags = D3D11_BIND_RENDER_TARGET;
        CP<ID3D11Texture2D> texture;
        texture.attach(platform::d3d::Texture::create(desc, nullptr));
        auto* t = platform::d3d::textureFrom(texture.get());
        for (UINT32 y = 0; y < h + h / 2; ++y) std::memcpy(t->writableRow(y), nv12.data() + static_cast<std::size_t>(y) * w, w);
        if (HRESULT hr = MFCreateDXGISurfaceBuffer(IID_ID3D11Texture2D, texture.get(), 0, FALSE, buffer.put());
            FAILED(hr))
            return hr;
        CP<IMF2DBuffer> twoD;
        DWORD contiguous = 0;
        if (SUCCEEDED(buffer->QueryInterface(IID_IMF2DBuffer, twoD.putVoid()))) twoD->GetContiguousLength(&contiguous);
        buffer->SetCurrentLength(contiguous != 0 ? contiguous : length);
    } else {
        if (HRESULT hr = MFCreateMemoryBuffer(length, buffer.put()); FAILED(hr)) return hr;
        BYTE* data = nullptr;
        buffer->Lock(&data, nullptr, nullptr);
        std::memcpy(data, nv12.data(), length);
        buffer->Unlock();
        buffer->SetCurrentLength(length);
    }
    CP<IMFSample> sample;
    MFCreateSample(sample.put());
    sample->AddBuffer(buffer.get());
    sample->SetSampleTime(static_cast<LONGLONG>(index) * 10000000 / fps);
    sample->SetSampleDuration(10000000 / fps);
    return e.transform->ProcessInput(0, sample.get(), 0);
}

HRESULT takeOutput(EncoderUnderTest& e, std::vector<std::uint8_t>& bytes, LONGLONG* time) {
    bytes.clear();
    MFT_OUTPUT_DATA_BUFFER buffer{};
    CP<IMFSample> own;
    if (!e.providesSamples) {
        CP<IMFMediaBuffer> memory;
        MFCreateSample(own.put());
        MFCreateMemoryBuffer(e.outputBufferSize, memory.put());
        own->AddBuffer(memory.get());
        buffer.pSample = own.get();
    }
    DWORD status = 0;
    HRESULT hr = e.transform->ProcessOutput(0, 1, &buffer, &status);
    if (FAILED(hr)) return hr;
    CP<IMFSample> got;
    if (buffer.pSample != own.get()) got.attach(buffer.pSample);
    IMFSample* sample = buffer.pSample;
    if (sample == nullptr) return E_POINTER;
    CP<IMFMediaBuffer> contiguous;
    if (HRESULT c = sample->ConvertToContiguousBuffer(contiguous.put()); FAILED(c)) return c;
    BYTE* data = nullptr;
    DWORD length = 0;
    contiguous->Lock(&data, nullptr, &length);
    bytes.assign(data, data + length);
    contiguous->Unlock();
    if (time != nullptr) sample->GetSampleTime(time);
    return S_OK;
}

bool pumpEvents(EncoderUnderTest& e, std::size_t wantOutputs, std::vector<std::vector<std::uint8_t>>& pictures) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::size_t taken = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        CP<IMFMediaEvent> event;
        if (FAILED(e.events->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.put()))) {
            if (wantOutputs == 0 ? e.inputCredits > 0 : taken >= wantOutputs) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        MediaEventType type = MEUnknown;
        event->GetType(&type);
        if (type == METransformNeedInput) ++e.inputCredits;
        if (type == METransformHaveOutput) {
            std::vector<std::uint8_t> bytes;
            if (FAILED(takeOutput(e, bytes))) return false;
            pictures.push_back(std::move(bytes));
            ++taken;
        }
    }
    return false;
}

std::vector<std::uint8_t> withParameterSets(const EncoderUnderTest& e, const std::vector<std::uint8_t>& bytes) {
    NalSummary nals = summarise(bytes);
    if (!nals.hasIdr() || nals.hasParameterSets()) return bytes;
    std::vector<std::uint8_t> joined = e.sequenceHeader;
    joined.insert(joined.end(), bytes.begin(), bytes.end());
    return joined;
}

double psnr(const std::uint8_t* a, const std::uint8_t* b, std::size_t size) {
    double sum = 0;
    for (std::size_t i = 0; i < size; ++i) {
        double d = static_cast<double>(a[i]) - b[i];
        sum += d * d;
    }
    if (sum == 0) return 99.0;
    return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(size) / sum);
}
