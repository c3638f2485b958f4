// Media Foundation objects, transforms and functions, as far as the program
// calls them. In-process on Linux: attribute stores, media types, samples,
// memory and DXGI-surface buffers, the DXGI device manager, event queues, and
// a registry of H.264 encoder transforms (see docs/platform.md).
//
// On Windows the header includes the system's own declarations instead.
#pragma once

#ifdef _WIN32
#include "platform/unknown.h"

#include <codecapi.h>
#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mftransform.h>
#include <strmif.h>
#else

#include "platform/unknown.h"

// Start-up.
constexpr ULONG MF_VERSION = 0x00020070;
constexpr DWORD MFSTARTUP_FULL = 0;
HRESULT MFStartup(ULONG version, DWORD flags);
HRESULT MFShutdown();
namespace platform {
// Whether MFStartup has run without a matching MFShutdown.
bool mediaFoundationStarted();
}  // namespace platform

// Status values.
constexpr HRESULT MF_E_BUFFERTOOSMALL = hresultOf(0xC00D36B1u);
constexpr HRESULT MF_E_INVALIDREQUEST = hresultOf(0xC00D36B2u);
constexpr HRESULT MF_E_INVALIDSTREAMNUMBER = hresultOf(0xC00D36B3u);
constexpr HRESULT MF_E_INVALIDMEDIATYPE = hresultOf(0xC00D36B4u);
constexpr HRESULT MF_E_NOTACCEPTING = hresultOf(0xC00D36B5u);
constexpr HRESULT MF_E_NOT_INITIALIZED = hresultOf(0xC00D36B6u);
constexpr HRESULT MF_E_UNSUPPORTED_REPRESENTATION = hresultOf(0xC00D36B7u);
constexpr HRESULT MF_E_INVALIDTYPE = hresultOf(0xC00D36BDu);
constexpr HRESULT MF_E_ATTRIBUTENOTFOUND = hresultOf(0xC00D36E6u);
constexpr HRESULT MF_E_NO_SAMPLE_TIMESTAMP = hresultOf(0xC00D36C8u);
constexpr HRESULT MF_E_NO_SAMPLE_DURATION = hresultOf(0xC00D36C9u);
constexpr HRESULT MF_E_NO_EVENTS_AVAILABLE = hresultOf(0xC00D3E80u);
constexpr HRESULT MF_E_SHUTDOWN = hresultOf(0xC00D3E85u);
constexpr HRESULT MF_E_TRANSFORM_TYPE_NOT_SET = hresultOf(0xC00D6D60u);
constexpr HRESULT MF_E_TRANSFORM_STREAM_CHANGE = hresultOf(0xC00D6D61u);
constexpr HRESULT MF_E_TRANSFORM_NEED_MORE_INPUT = hresultOf(0xC00D6D72u);
constexpr HRESULT MF_E_UNSUPPORTED_D3D_TYPE = hresultOf(0xC00D6D76u);
constexpr HRESULT MF_E_TRANSFORM_ASYNC_LOCKED = hresultOf(0xC00D6D77u);

// VARIANT, as ICodecAPI takes it.
using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;
constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_BOOL = 11;
constexpr VARTYPE VT_UI4 = 19;
constexpr VARTYPE VT_UI8 = 21;
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONG lVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        VARIANT_BOOL boolVal;
    };
};
inline void VariantInit(VARIANT* v) { std::memset(v, 0, sizeof(VARIANT)); }
using PROPVARIANT = VARIANT;

// Attribute stores and media types.
struct IMFAttributes : IUnknown {
    virtual HRESULT GetUINT32(REFGUID key, UINT32* value) = 0;
    virtual HRESULT GetUINT64(REFGUID key, UINT64* value) = 0;
    virtual HRESULT GetGUID(REFGUID key, GUID* value) = 0;
    virtual HRESULT GetBlobSize(REFGUID key, UINT32* size) = 0;
    virtual HRESULT GetBlob(REFGUID key, UINT8* buffer, UINT32 bufferSize, UINT32* blobSize) = 0;
    virtual HRESULT GetAllocatedString(REFGUID key, LPWSTR* value, UINT32* length) = 0;
    virtual HRESULT GetUnknown(REFGUID key, REFIID riid, void** object) = 0;
    virtual HRESULT SetUINT32(REFGUID key, UINT32 value) = 0;
    virtual HRESULT SetUINT64(REFGUID key, UINT64 value) = 0;
    virtual HRESULT SetGUID(REFGUID key, REFGUID value) = 0;
    virtual HRESULT SetBlob(REFGUID key, const UINT8* buffer, UINT32 size) = 0;
    virtual HRESULT SetString(REFGUID key, LPCWSTR value) = 0;
    virtual HRESULT SetUnknown(REFGUID key, IUnknown* object) = 0;
    virtual HRESULT DeleteItem(REFGUID key) = 0;
    virtual HRESULT GetCount(UINT32* count) = 0;
};

struct IMFMediaType : IMFAttributes {
    virtual HRESULT GetMajorType(GUID* major) = 0;
};

inline HRESULT MFSetAttributeSize(IMFAttributes* attributes, REFGUID key, UINT32 width, UINT32 height) {
    return attributes->SetUINT64(key, (static_cast<UINT64>(width) << 32) | height);
}
inline HRESULT MFSetAttributeRatio(IMFAttributes* attributes, REFGUID key, UINT32 numerator, UINT32 denominator) {
    return attributes->SetUINT64(key, (static_cast<UINT64>(numerator) << 32) | denominator);
}
inline HRESULT MFGetAttributeSize(IMFAttributes* attributes, REFGUID key, UINT32* width, UINT32* height) {
    UINT64 packed = 0;
    HRESULT hr = attributes->GetUINT64(key, &packed);
    if (SUCCEEDED(hr)) {
        *width = static_cast<UINT32>(packed >> 32);
        *height = static_cast<UINT32>(packed);
    }
    return hr;
}
inline HRESULT MFGetAttributeRatio(IMFAttributes* attributes, REFGUID key, UINT32* numerator, UINT32* denominator) {
    return MFGetAttributeSize(attributes, key, numerator, denominator);
}

// Buffers and samples.
struct IMFMediaBuffer : IUnknown {
    virtual HRESULT Lock(BYTE** data, DWORD* maxLength, DWORD* currentLength) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetCurrentLength(DWORD* length) = 0;
    virtual HRESULT SetCurrentLength(DWORD length) = 0;
    virtual HRESULT GetMaxLength(DWORD* length) = 0;
};

struct IMF2DBuffer : IUnknown {
    virtual HRESULT Lock2D(BYTE** scanline0, LONG* pitch) = 0;
    virtual HRESULT Unlock2D() = 0;
    virtual HRESULT GetContiguousLength(DWORD* length) = 0;
};

struct IMFDXGIBuffer : IUnknown {
    virtual HRESULT GetResource(REFIID riid, void** object) = 0;
    virtual HRESULT GetSubresourceIndex(UINT* index) = 0;
};

struct IMFSample : IMFAttributes {
    virtual HRESULT AddBuffer(IMFMediaBuffer* buffer) = 0;
    virtual HRESULT GetBufferCount(DWORD* count) = 0;
    virtual HRESULT GetBufferByIndex(DWORD index, IMFMediaBuffer** buffer) = 0;
    virtual HRESULT ConvertToContiguousBuffer(IMFMediaBuffer** buffer) = 0;
    virtual HRESULT RemoveAllBuffers() = 0;
    virtual HRESULT GetTotalLength(DWORD* length) = 0;
    virtual HRESULT SetSampleTime(LONGLONG time) = 0;
    virtual HRESULT GetSampleTime(LONGLONG* time) = 0;
    virtual HRESULT SetSampleDuration(LONGLONG duration) = 0;
    virtual HRESULT GetSampleDuration(LONGLONG* duration) = 0;
};

struct IMFCollection : IUnknown {
    virtual HRESULT GetElementCount(DWORD* count) = 0;
};

// Events.
using MediaEventType = DWORD;
constexpr MediaEventType MEUnknown = 0;
constexpr MediaEventType MEError = 1;
constexpr MediaEventType METransformUnknown = 600;
constexpr MediaEventType METransformNeedInput = 601;
constexpr MediaEventType METransformHaveOutput = 602;
constexpr MediaEventType METransformDrainComplete = 603;
constexpr MediaEventType METransformMarker = 604;
constexpr DWORD MF_EVENT_FLAG_NO_WAIT = 0x1;

struct IMFMediaEvent : IMFAttributes {
    virtual HRESULT GetType(MediaEventType* type) = 0;
    virtual HRESULT GetStatus(HRESULT* status) = 0;
};

// The outcome of an asynchronous call, handed to its callback.
struct IMFAsyncResult : IUnknown {
    virtual HRESULT GetState(IUnknown** state) = 0;
    virtual HRESULT GetStatus() = 0;
    virtual HRESULT SetStatus(HRESULT status) = 0;
    virtual HRESULT GetObject(IUnknown** object) = 0;
    virtual IUnknown* GetStateNoAddRef() = 0;
};

// Implemented by the caller of an asynchronous call; Invoke runs on a
// thread of the platform's (or of the object that completes the call).
struct IMFAsyncCallback : IUnknown {
    // E_NOTIMPL takes the default flags and work queue.
    virtual HRESULT GetParameters(DWORD* flags, DWORD* queue) = 0;
    virtual HRESULT Invoke(IMFAsyncResult* result) = 0;
};

constexpr HRESULT MF_S_MULTIPLE_BEGIN = hresultOf(0x000D36D8u);
constexpr HRESULT MF_E_MULTIPLE_BEGIN = hresultOf(0xC00D36D9u);
constexpr HRESULT MF_E_MULTIPLE_SUBSCRIBERS = hresultOf(0xC00D36DAu);

struct IMFMediaEventGenerator : IUnknown {
    // With MF_EVENT_FLAG_NO_WAIT, fails at once (MF_E_NO_EVENTS_AVAILABLE)
    // when the queue is empty; otherwise waits for the next event.
    virtual HRESULT GetEvent(DWORD flags, IMFMediaEvent** event) = 0;
    // Asks for the next event: the callback's Invoke runs once it is there
    // (at once when one is queued already, or when the queue shuts down),
    // and EndGetEvent, called with the result Invoke got, hands it over.
    // One request at a time: another one before EndGetEvent fails with
    // MF_E_MULTIPLE_SUBSCRIBERS (another callback) or MF_E_MULTIPLE_BEGIN
    // (the same callback with another state); GetEvent meanwhile fails
    // with MF_E_MULTIPLE_SUBSCRIBERS.
    virtual HRESULT BeginGetEvent(IMFAsyncCallback* callback, IUnknown* state) = 0;
    virtual HRESULT EndGetEvent(IMFAsyncResult* result, IMFMediaEvent** event) = 0;
    virtual HRESULT QueueEvent(MediaEventType type, REFGUID extendedType, HRESULT status, const PROPVARIANT* value) = 0;
};

// Asynchronous transforms must be shut down by their creator before it
// releases them; every call afterwards fails with MF_E_SHUTDOWN.
enum MFSHUTDOWN_STATUS { MFSHUTDOWN_INITIATED = 0, MFSHUTDOWN_COMPLETED = 1 };
struct IMFShutdown : IUnknown {
    virtual HRESULT Shutdown() = 0;
    // MF_E_INVALIDREQUEST until Shutdown was called.
    virtual HRESULT GetShutdownStatus(MFSHUTDOWN_STATUS* status) = 0;
};

// The DXGI device manager.
constexpr HRESULT MF_E_DXGI_DEVICE_NOT_INITIALIZED = hresultOf(0x80041000u);
constexpr HRESULT MF_E_DXGI_NEW_VIDEO_DEVICE = hresultOf(0x80041001u);
constexpr HRESULT MF_E_DXGI_VIDEO_DEVICE_LOCKED = hresultOf(0x80041002u);
struct IMFDXGIDeviceManager : IUnknown {
    virtual HRESULT ResetDevice(IUnknown* device, UINT resetToken) = 0;
    virtual HRESULT OpenDeviceHandle(HANDLE* device) = 0;
    virtual HRESULT CloseDeviceHandle(HANDLE device) = 0;
    virtual HRESULT GetVideoService(HANDLE device, REFIID riid, void** service) = 0;
    virtual HRESULT LockDevice(HANDLE device, REFIID riid, void** object, BOOL block) = 0;
    virtual HRESULT UnlockDevice(HANDLE device, BOOL saveState) = 0;
    virtual HRESULT TestDevice(HANDLE device) = 0;
};

// Transforms.
enum MFT_MESSAGE_TYPE : UINT {
    MFT_MESSAGE_COMMAND_FLUSH = 0,
    MFT_MESSAGE_COMMAND_DRAIN = 1,
    MFT_MESSAGE_SET_D3D_MANAGER = 2,
    MFT_MESSAGE_NOTIFY_BEGIN_STREAMING = 0x10000000,
    MFT_MESSAGE_NOTIFY_END_STREAMING = 0x10000001,
    MFT_MESSAGE_NOTIFY_END_OF_STREAM = 0x10000002,
    MFT_MESSAGE_NOTIFY_START_OF_STREAM = 0x10000003,
};

constexpr DWORD MFT_OUTPUT_STREAM_WHOLE_SAMPLES = 0x1;
constexpr DWORD MFT_OUTPUT_STREAM_SINGLE_SAMPLE_PER_BUFFER = 0x2;
constexpr DWORD MFT_OUTPUT_STREAM_FIXED_SAMPLE_SIZE = 0x4;
constexpr DWORD MFT_OUTPUT_STREAM_PROVIDES_SAMPLES = 0x100;
constexpr DWORD MFT_OUTPUT_STREAM_CAN_PROVIDE_SAMPLES = 0x200;

struct MFT_OUTPUT_STREAM_INFO {
    DWORD dwFlags;
    DWORD cbSize;
    DWORD cbAlignment;
};

struct MFT_INPUT_STREAM_INFO {
    LONGLONG hnsMaxLatency;
    DWORD dwFlags;
    DWORD cbSize;
    DWORD cbMaxLookahead;
    DWORD cbAlignment;
};

struct MFT_OUTPUT_DATA_BUFFER {
    DWORD dwStreamID;
    IMFSample* pSample;
    DWORD dwStatus;
    IMFCollection* pEvents;
};

struct IMFTransform : IUnknown {
    virtual HRESULT GetAttributes(IMFAttributes** attributes) = 0;
    virtual HRESULT GetInputStreamInfo(DWORD stream, MFT_INPUT_STREAM_INFO* info) = 0;
    virtual HRESULT GetOutputStreamInfo(DWORD stream, MFT_OUTPUT_STREAM_INFO* info) = 0;
    virtual HRESULT SetInputType(DWORD stream, IMFMediaType* type, DWORD flags) = 0;
    virtual HRESULT SetOutputType(DWORD stream, IMFMediaType* type, DWORD flags) = 0;
    virtual HRESULT GetInputCurrentType(DWORD stream, IMFMediaType** type) = 0;
    virtual HRESULT GetOutputCurrentType(DWORD stream, IMFMediaType** type) = 0;
    virtual HRESULT ProcessMessage(MFT_MESSAGE_TYPE message, ULONG_PTR param) = 0;
    virtual HRESULT ProcessInput(DWORD stream, IMFSample* sample, DWORD flags) = 0;
    virtual HRESULT ProcessOutput(DWORD flags, DWORD bufferCount, MFT_OUTPUT_DATA_BUFFER* buffers, DWORD* status) = 0;
};

struct IMFActivate : IMFAttributes {
    virtual HRESULT ActivateObject(REFIID riid, void** object) = 0;
    virtual HRESULT ShutdownObject() = 0;
    virtual HRESULT DetachObject() = 0;
};

struct ICodecAPI : IUnknown {
    virtual HRESULT IsSupported(const GUID* api) = 0;
    virtual HRESULT GetValue(const GUID* api, VARIANT* value) = 0;
    virtual HRESULT SetValue(const GUID* api, VARIANT* value) = 0;
};

PLATFORM_DECLARE_IID(IMFShutdown, 0x97ec2ea4, 0x0e42, 0x4937, 0x97, 0xac, 0x9d, 0x6d, 0x32, 0x88, 0x24, 0xe1)
PLATFORM_DECLARE_IID(IMFAttributes, 0x2cd2d921, 0xc447, 0x44a7, 0xa1, 0x3c, 0x4a, 0xda, 0xbf, 0xc2, 0x47, 0xe3)
PLATFORM_DECLARE_IID(IMFMediaType, 0x44ae0fa8, 0xea31, 0x4109, 0x8d, 0x2e, 0x4c, 0xae, 0x49, 0x97, 0xc5, 0x55)
PLATFORM_DECLARE_IID(IMFMediaBuffer, 0x045fa593, 0x8799, 0x42b8, 0xbc, 0x8d, 0x89, 0x68, 0xc6, 0x45, 0x35, 0x07)
PLATFORM_DECLARE_IID(IMF2DBuffer, 0x7dc9d5f9, 0x9ed9, 0x44ec, 0x9b, 0xbf, 0x06, 0x00, 0xbb, 0x58, 0x9f, 0xbb)
PLATFORM_DECLARE_IID(IMFDXGIBuffer, 0xe7174cfa, 0x1c9e, 0x48b1, 0x88, 0x66, 0x62, 0x62, 0x26, 0xbf, 0xc2, 0x58)
PLATFORM_DECLARE_IID(IMFSample, 0xc40a00f2, 0xb93a, 0x4d80, 0xae, 0x8c, 0x5a, 0x1c, 0x63, 0x4f, 0x58, 0xe4)
PLATFORM_DECLARE_IID(IMFCollection, 0x5bc8a76b, 0x869a, 0x46a3, 0x9b, 0x03, 0xfa, 0x21, 0x8a, 0x66, 0xae, 0xbe)
PLATFORM_DECLARE_IID(IMFMediaEvent, 0xdf598932, 0xf10c, 0x4e39, 0xbb, 0xa2, 0xc3, 0x08, 0xf1, 0x01, 0xda, 0xa3)
PLATFORM_DECLARE_IID(IMFAsyncResult, 0xac6b7889, 0x0740, 0x4d51, 0x86, 0x19, 0x90, 0x59, 0x94, 0xa5, 0x5c, 0xc6)
PLATFORM_DECLARE_IID(IMFAsyncCallback, 0xa27003cf, 0x2354, 0x4f2a, 0x8d, 0x6a, 0xab, 0x7c, 0xff, 0x15, 0x43, 0x7e)
PLATFORM_DECLARE_IID(IMFMediaEventGenerator, 0x2cd0bd52, 0xbcd5, 0x4b89, 0xb6, 0x2c, 0xea, 0xdc, 0x0c, 0x03, 0x1e, 0x7d)
PLATFORM_DECLARE_IID(IMFDXGIDeviceManager, 0xeb533d5d, 0x2db6, 0x40f8, 0x97, 0xa9, 0x49, 0x46, 0x92, 0x01, 0x4f, 0x07)
PLATFORM_DECLARE_IID(IMFTransform, 0xbf94c121, 0x5b05, 0x4e6f, 0x80, 0x00, 0xba, 0x59, 0x89, 0x61, 0x41, 0x4d)
PLATFORM_DECLARE_IID(IMFActivate, 0x7fee9e9a, 0x4a89, 0x47a6, 0x89, 0x9c, 0xb6, 0xa5, 0x3a, 0x70, 0xfb, 0x67)
PLATFORM_DECLARE_IID(ICodecAPI, 0x901db4c7, 0x31ce, 0x41a2, 0x85, 0xdc, 0x8f, 0xa0, 0xbf, 0x41, 0xb8, 0xda)

// Media types, attributes and properties (public GUID values).
inline constexpr GUID MFMediaType_Video = {
    0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID MFVideoFormat_H264 = {
    0x34363248, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID MFVideoFormat_NV12 = {
    0x3231564E, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID MFT_CATEGORY_VIDEO_ENCODER = {
    0xf79eac7d, 0xe545, 0x4387, {0xbd, 0xee, 0xd6, 0x47, 0xd7, 0xbd, 0xe4, 0x2a}};

inline constexpr GUID MF_MT_MAJOR_TYPE = {0x48eba18e, 0xf8c9, 0x4687, {0xbf, 0x11, 0x0a, 0x74, 0xc9, 0xf9, 0x6a, 0x8f}};
inline constexpr GUID MF_MT_SUBTYPE = {0xf7e34c9a, 0x42e8, 0x4714, {0xb7, 0x4b, 0xcb, 0x29, 0xd7, 0x2c, 0x35, 0xe5}};
inline constexpr GUID MF_MT_AVG_BITRATE = {
    0x20332624, 0xfb0d, 0x4d9e, {0xbd, 0x0d, 0xcb, 0xf6, 0x78, 0x6c, 0x10, 0x2e}};
inline constexpr GUID MF_MT_INTERLACE_MODE = {
    0xe2724bb8, 0xe676, 0x4806, {0xb4, 0xb2, 0xa8, 0xd6, 0xef, 0xb4, 0x4c, 0xcd}};
inline constexpr GUID MF_MT_FRAME_SIZE = {0x1652c33d, 0xd6b2, 0x4012, {0xb8, 0x34, 0x72, 0x03, 0x08, 0x49, 0xa3, 0x7d}};
inline constexpr GUID MF_MT_FRAME_RATE = {0xc459a2e8, 0x3d2c, 0x4e44, {0xb1, 0x32, 0xfe, 0xe5, 0x15, 0x6c, 0x7b, 0xb0}};
inline constexpr GUID MF_MT_PIXEL_ASPECT_RATIO = {
    0xc6376a1e, 0x8d0a, 0x4027, {0xbe, 0x45, 0x6d, 0x9a, 0x0a, 0xd3, 0x9b, 0xb6}};
inline constexpr GUID MF_MT_MPEG2_PROFILE = {
    0xad76a80b, 0x2d5c, 0x4e0b, {0xb3, 0x75, 0x64, 0xe5, 0x20, 0x13, 0x70, 0x36}};
inline constexpr GUID MF_MT_VIDEO_PRIMARIES = {
    0xdbfbe4d7, 0x0740, 0x4ee0, {0x81, 0x92, 0x85, 0x0a, 0xb0, 0xe2, 0x19, 0x35}};
inline constexpr GUID MF_MT_TRANSFER_FUNCTION = {
    0x5fb0fce9, 0xbe5c, 0x4935, {0xa8, 0x11, 0xec, 0x83, 0x8f, 0x8e, 0xed, 0x93}};
inline constexpr GUID MF_MT_YUV_MATRIX = {0x3e23d450, 0x2c75, 0x4d25, {0xa0, 0x0e, 0xb9, 0x16, 0x70, 0xd1, 0x23, 0x27}};
inline constexpr GUID MF_MT_VIDEO_NOMINAL_RANGE = {
    0xc21b8ee5, 0xb956, 0x4071, {0x8d, 0xaf, 0x32, 0x5e, 0xdf, 0x5c, 0xab, 0x11}};
inline constexpr GUID MF_MT_MPEG_SEQUENCE_HEADER = {
    0x3c036de7, 0x3ad0, 0x4c9e, {0x92, 0x16, 0xee, 0x6d, 0x6a, 0xc2, 0x1c, 0xb3}};

inline constexpr GUID MFT_FRIENDLY_NAME_Attribute = {
    0x314ffbae, 0x5b41, 0x4c95, {0x9c, 0x19, 0x4e, 0x7d, 0x58, 0x6f, 0xac, 0xe3}};
inline constexpr GUID MFT_ENUM_HARDWARE_URL_Attribute = {
    0x2fb866ac, 0xb078, 0x4942, {0xab, 0x6c, 0x00, 0x3d, 0x05, 0xcd, 0xa6, 0x74}};
inline constexpr GUID MFT_TRANSFORM_CLSID_Attribute = {
    0x6821c42b, 0x65a4, 0x4e82, {0x99, 0xbc, 0x9a, 0x88, 0x20, 0x5e, 0xcd, 0x0c}};
inline constexpr GUID MF_TRANSFORM_ASYNC = {
    0xf81a699a, 0x649a, 0x497d, {0x8c, 0x73, 0x29, 0xf8, 0xfe, 0xd6, 0xad, 0x7a}};
inline constexpr GUID MF_TRANSFORM_ASYNC_UNLOCK = {
    0xe5666d6b, 0x3422, 0x4eb6, {0xa4, 0x21, 0xda, 0x7d, 0xb1, 0xf8, 0xe2, 0x07}};
inline constexpr GUID MFSampleExtension_CleanPoint = {
    0x9cdf01d8, 0xa0f0, 0x43ba, {0xb0, 0x77, 0xea, 0xa0, 0x6c, 0xbd, 0x72, 0x8a}};
inline constexpr GUID MF_LOW_LATENCY = {0x9c27891a, 0xed7a, 0x40e1, {0x88, 0xe8, 0xb2, 0x27, 0x27, 0xa0, 0x24, 0xee}};

inline constexpr GUID CODECAPI_AVLowLatencyMode = {
    0x9c27891a, 0xed7a, 0x40e1, {0x88, 0xe8, 0xb2, 0x27, 0x27, 0xa0, 0x24, 0xee}};
inline constexpr GUID CODECAPI_AVEncCommonRealTime = {
    0x143a0ff6, 0xa131, 0x43da, {0xb8, 0x1e, 0x98, 0xfb, 0xb8, 0xec, 0x37, 0x8e}};
inline constexpr GUID CODECAPI_AVEncCommonRateControlMode = {
    0x1c0608e9, 0x370c, 0x4710, {0x8a, 0x58, 0xcb, 0x61, 0x81, 0xc4, 0x24, 0x23}};
inline constexpr GUID CODECAPI_AVEncCommonQuality = {
    0xfcbf57a3, 0x7ea5, 0x4b0c, {0x96, 0x44, 0x69, 0xb4, 0x0c, 0x39, 0xc3, 0x91}};
inline constexpr GUID CODECAPI_AVEncCommonQualityVsSpeed = {
    0x98332df8, 0x03cd, 0x476b, {0x89, 0xfa, 0x3f, 0x9e, 0x44, 0x2d, 0xec, 0x9f}};
inline constexpr GUID CODECAPI_AVEncCommonMeanBitRate = {
    0xf7222374, 0x2144, 0x4815, {0xb5, 0x50, 0xa3, 0x7f, 0x8e, 0x12, 0xee, 0x52}};
inline constexpr GUID CODECAPI_AVEncCommonMaxBitRate = {
    0x9651eae4, 0x39b9, 0x4ebf, {0x85, 0xef, 0xd7, 0xf4, 0x44, 0xec, 0x74, 0x65}};
inline constexpr GUID CODECAPI_AVEncMPVGOPSize = {
    0x95f31b26, 0x95a4, 0x41aa, {0x93, 0x03, 0x24, 0x6a, 0x7f, 0xc6, 0xee, 0xf1}};
inline constexpr GUID CODECAPI_AVEncMPVDefaultBPictureCount = {
    0x8d390aac, 0xdc5c, 0x4200, {0xb5, 0x7f, 0x81, 0x4d, 0x04, 0xba, 0xba, 0xb2}};

enum eAVEncCommonRateControlMode : UINT32 {
    eAVEncCommonRateControlMode_CBR = 0,
    eAVEncCommonRateControlMode_PeakConstrainedVBR = 1,
    eAVEncCommonRateControlMode_UnconstrainedVBR = 2,
    eAVEncCommonRateControlMode_Quality = 3,
};
constexpr UINT32 eAVEncH264VProfile_Base = 66;
constexpr UINT32 eAVEncH264VProfile_Main = 77;
constexpr UINT32 eAVEncH264VProfile_High = 100;
constexpr UINT32 MFVideoInterlace_Progressive = 2;
constexpr UINT32 MFVideoPrimaries_BT709 = 2;
constexpr UINT32 MFVideoTransFunc_709 = 5;
constexpr UINT32 MFVideoTransferMatrix_BT709 = 1;
constexpr UINT32 MFNominalRange_0_255 = 1;
constexpr UINT32 MFNominalRange_16_235 = 2;

// Enumeration.
constexpr UINT32 MFT_ENUM_FLAG_SYNCMFT = 0x1;
constexpr UINT32 MFT_ENUM_FLAG_ASYNCMFT = 0x2;
constexpr UINT32 MFT_ENUM_FLAG_HARDWARE = 0x4;
constexpr UINT32 MFT_ENUM_FLAG_FIELDOFUSE = 0x8;
constexpr UINT32 MFT_ENUM_FLAG_LOCALMFT = 0x10;
constexpr UINT32 MFT_ENUM_FLAG_TRANSCODE_ONLY = 0x20;
constexpr UINT32 MFT_ENUM_FLAG_SORTANDFILTER = 0x40;
constexpr UINT32 MFT_ENUM_FLAG_ALL = 0x3F;

struct MFT_REGISTER_TYPE_INFO {
    GUID guidMajorType;
    GUID guidSubtype;
};

HRESULT MFTEnumEx(GUID category, UINT32 flags, const MFT_REGISTER_TYPE_INFO* inputType,
                  const MFT_REGISTER_TYPE_INFO* outputType, IMFActivate*** activates, UINT32* count);

// Object creation.
// MFTEnumEx with attributes (Windows 10 1703 and later): with
// MFT_ENUM_ADAPTER_LUID set to an adapter's LUID (an 8-byte blob), only
// that adapter's hardware transforms are listed, and the flags must then
// ask for hardware ones (E_INVALIDARG otherwise).
constexpr GUID MFT_ENUM_ADAPTER_LUID = {0x1d39518c, 0xe220, 0x4da8, {0xa0, 0x7f, 0xba, 0x17, 0x25, 0x52, 0xd6, 0xb1}};
HRESULT MFTEnum2(GUID category, UINT32 flags, const MFT_REGISTER_TYPE_INFO* inputType,
                 const MFT_REGISTER_TYPE_INFO* outputType, IMFAttributes* attributes, IMFActivate*** activates,
                 UINT32* count);
HRESULT MFCreateAttributes(IMFAttributes** attributes, UINT32 initialSize);
HRESULT MFCreateMediaType(IMFMediaType** type);
HRESULT MFCreateSample(IMFSample** sample);
HRESULT MFCreateMemoryBuffer(DWORD maxLength, IMFMediaBuffer** buffer);
HRESULT MFCreateDXGISurfaceBuffer(REFIID riid, IUnknown* surface, UINT subresourceIndex, BOOL bottomUpWhenLinear,
                                  IMFMediaBuffer** buffer);
HRESULT MFCreateDXGIDeviceManager(UINT* resetToken, IMFDXGIDeviceManager** manager);

#endif  // _WIN32
