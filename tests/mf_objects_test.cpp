// Attribute stores, media types, buffers and samples: the semantics that
// encoder configuration, submission and output collection rely on.
#include <gtest/gtest.h>

#include <vector>

#include "app/com_ptr.h"
#include "platform/faults.h"
#include "platform/kernel.h"
#include "platform/linux/d3d/texture.h"
#include "platform/mfobjects.h"

namespace {

constexpr GUID kKeyA = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr GUID kKeyB = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 9}};

TEST(MfAttributes, ValuesComeBackWithTheirTypeOnly) {
    CP<IMFAttributes> store;
    ASSERT_EQ(MFCreateAttributes(store.put(), 4), S_OK);
    UINT32 u32 = 7;
    UINT64 u64 = 0;
    GUID guid{};
    EXPECT_EQ(store->GetUINT32(kKeyA, &u32), MF_E_ATTRIBUTENOTFOUND);
    EXPECT_EQ(u32, 7u) << "a failed read leaves the caller's value";

    ASSERT_EQ(store->SetUINT32(kKeyA, 42), S_OK);
    EXPECT_EQ(store->GetUINT32(kKeyA, &u32), S_OK);
    EXPECT_EQ(u32, 42u);
    EXPECT_EQ(store->GetUINT64(kKeyA, &u64), MF_E_INVALIDTYPE);
    EXPECT_EQ(store->GetGUID(kKeyA, &guid), MF_E_INVALIDTYPE);

    // Setting again replaces the value and its type.
    ASSERT_EQ(MFSetAttributeSize(store.get(), kKeyA, 1920, 1080), S_OK);
    EXPECT_EQ(store->GetUINT32(kKeyA, &u32), MF_E_INVALIDTYPE);
    EXPECT_EQ(store->GetUINT64(kKeyA, &u64), S_OK);
    EXPECT_EQ(u64, (UINT64{1920} << 32) | 1080);
    UINT32 w = 0, h = 0;
    EXPECT_EQ(MFGetAttributeRatio(store.get(), kKeyA, &w, &h), S_OK);
    EXPECT_EQ(w, 1920u);
    EXPECT_EQ(h, 1080u);

    ASSERT_EQ(store->SetGUID(kKeyB, MFVideoFormat_H264), S_OK);
    EXPECT_EQ(store->GetGUID(kKeyB, &guid), S_OK);
    EXPECT_EQ(guid, MFVideoFormat_H264);
    UINT32 count = 0;
    EXPECT_EQ(store->GetCount(&count), S_OK);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(store->DeleteItem(kKeyB), S_OK);
    EXPECT_EQ(store->GetGUID(kKeyB, &guid), MF_E_ATTRIBUTENOTFOUND);
}

TEST(MfAttributes, BlobsAndStrings) {
    CP<IMFAttributes> store;
    ASSERT_EQ(MFCreateAttributes(store.put(), 0), S_OK);
    const UINT8 header[] = {0, 0, 0, 1, 0x67, 0x64, 0, 0, 0, 1, 0x68};
    ASSERT_EQ(store->SetBlob(MF_MT_MPEG_SEQUENCE_HEADER, header, sizeof(header)), S_OK);
    UINT32 size = 0;
    EXPECT_EQ(store->GetBlobSize(MF_MT_MPEG_SEQUENCE_HEADER, &size), S_OK);
    EXPECT_EQ(size, sizeof(header));
    std::vector<UINT8> small(size - 1), whole(size);
    EXPECT_TRUE(FAILED(store->GetBlob(MF_MT_MPEG_SEQUENCE_HEADER, small.data(), size - 1, nullptr)));
    UINT32 got = 0;
    EXPECT_EQ(store->GetBlob(MF_MT_MPEG_SEQUENCE_HEADER, whole.data(), size, &got), S_OK);
    EXPECT_EQ(got, size);
    EXPECT_EQ(std::vector<UINT8>(header, header + sizeof(header)), whole);

    ASSERT_EQ(store->SetString(MFT_FRIENDLY_NAME_Attribute, L"Encodeur \u00e9"), S_OK);
    LPWSTR name = nullptr;
    UINT32 length = 0;
    ASSERT_EQ(store->GetAllocatedString(MFT_FRIENDLY_NAME_Attribute, &name, &length), S_OK);
    EXPECT_STREQ(name, L"Encodeur \u00e9");
    EXPECT_EQ(length, 10u);
    CoTaskMemFree(name);
    EXPECT_EQ(store->GetAllocatedString(kKeyA, &name, &length), MF_E_ATTRIBUTENOTFOUND);
    EXPECT_EQ(name, nullptr);
}

TEST(MfAttributes, StoredInterfacesAreHeldUntilTheStoreGoes) {
    CP<IMFAttributes> store, inner;
    ASSERT_EQ(MFCreateAttributes(store.put(), 0), S_OK);
    ASSERT_EQ(MFCreateAttributes(inner.put(), 0), S_OK);
    ASSERT_EQ(store->SetUnknown(kKeyA, inner.get()), S_OK);
    EXPECT_EQ(inner->AddRef(), 3u);
    inner->Release();
    CP<IMFAttributes> back;
    ASSERT_EQ(store->GetUnknown(kKeyA, iidOf<IMFAttributes>(), back.putVoid()), S_OK);
    EXPECT_EQ(back.get(), inner.get());
    back.reset();
    store.reset();
    EXPECT_EQ(inner->AddRef(), 2u);
    inner->Release();
}

TEST(MfAttributes, CallsPassTheFaultPlan) {
    CP<IMFMediaType> type;
    platform::faults::failOn("MFCreateMediaType", 1, E_OUTOFMEMORY);
    EXPECT_EQ(MFCreateMediaType(type.put()), E_OUTOFMEMORY);
    EXPECT_FALSE(type);
    ASSERT_EQ(MFCreateMediaType(type.put()), S_OK);
    type->SetUINT32(kKeyA, 1);
    platform::faults::failOn("IMFAttributes::GetUINT32", 1, E_FAIL);
    UINT32 value = 0;
    EXPECT_EQ(type->GetUINT32(kKeyA, &value), E_FAIL);
    EXPECT_EQ(type->GetUINT32(kKeyA, &value), S_OK);
    platform::faults::clear();
}

TEST(MfMediaType, MajorTypeAndInterfaces) {
    CP<IMFMediaType> type;
    ASSERT_EQ(MFCreateMediaType(type.put()), S_OK);
    GUID major{};
    EXPECT_TRUE(FAILED(type->GetMajorType(&major)));
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    EXPECT_EQ(type->GetMajorType(&major), S_OK);
    EXPECT_EQ(major, MFMediaType_Video);
    CP<IMFAttributes> asAttributes;
    EXPECT_EQ(type->QueryInterface(iidOf<IMFAttributes>(), asAttributes.putVoid()), S_OK);
    CP<IMFSample> notASample;
    EXPECT_EQ(type->QueryInterface(iidOf<IMFSample>(), notASample.putVoid()), E_NOINTERFACE);
}

TEST(MfMemoryBuffer, LockUnlockAndLengths) {
    CP<IMFMediaBuffer> buffer;
    ASSERT_EQ(MFCreateMemoryBuffer(4194304, buffer.put()), S_OK);
    BYTE* data = nullptr;
    DWORD max = 0, current = 99;
    ASSERT_EQ(buffer->Lock(&data, &max, &current), S_OK);
    EXPECT_NE(data, nullptr);
    EXPECT_EQ(max, 4194304u);
    EXPECT_EQ(current, 0u);
    data[4194303] = 0x5a;  // the whole length is usable
    EXPECT_EQ(buffer->Unlock(), S_OK);
    EXPECT_EQ(buffer->Unlock(), MF_E_INVALIDREQUEST);
    EXPECT_EQ(buffer->SetCurrentLength(4194305), E_INVALIDARG);
    EXPECT_EQ(buffer->SetCurrentLength(3110400), S_OK);
    EXPECT_EQ(buffer->GetCurrentLength(&current), S_OK);
    EXPECT_EQ(current, 3110400u);
    CP<IMF2DBuffer> twoD;
    EXPECT_EQ(buffer->QueryInterface(iidOf<IMF2DBuffer>(), twoD.putVoid()), E_NOINTERFACE);
}

// An NV12 texture of the layer with a recognisable pattern in both planes.
platform::d3d::Texture* patternTexture(UINT w, UINT h) {
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = w;
    desc.Height = h;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_NV12;
    desc.SampleDesc.Count = 1;
    platform::d3d::Texture* t = platform::d3d::Texture::create(desc, nullptr);
    for (UINT y = 0; y < h + h / 2; ++y)
        for (UINT x = 0; x < w; ++x) t->writableRow(y)[x] = static_cast<std::uint8_t>(x * 3 + y * 7);
    return t;
}

TEST(MfSurfaceBuffer, WrapsATextureWithoutCopyingAndLocksAContiguousCopy) {
    const UINT w = 100, h = 30;  // row pitch 128: padding that a copy must skip
    CP<ID3D11Texture2D> texture;
    texture.attach(patternTexture(w, h));
    CP<IMFMediaBuffer> buffer;
    ASSERT_EQ(MFCreateDXGISurfaceBuffer(iidOf<ID3D11Texture2D>(), texture.get(), 0, FALSE, buffer.put()), S_OK);

    CP<IMF2DBuffer> twoD;
    ASSERT_EQ(buffer->QueryInterface(iidOf<IMF2DBuffer>(), twoD.putVoid()), S_OK);
    DWORD contiguous = 0;
    EXPECT_EQ(twoD->GetContiguousLength(&contiguous), S_OK);
    EXPECT_EQ(contiguous, w * h * 3 / 2);

    CP<IMFDXGIBuffer> dxgi;
    ASSERT_EQ(buffer->QueryInterface(iidOf<IMFDXGIBuffer>(), dxgi.putVoid()), S_OK);
    CP<ID3D11Texture2D> back;
    ASSERT_EQ(dxgi->GetResource(iidOf<ID3D11Texture2D>(), back.putVoid()), S_OK);
    EXPECT_EQ(back.get(), texture.get());
    UINT index = 9;
    EXPECT_EQ(dxgi->GetSubresourceIndex(&index), S_OK);
    EXPECT_EQ(index, 0u);

    auto* t = platform::d3d::textureFrom(texture.get());
    BYTE* data = nullptr;
    DWORD max = 0;
    ASSERT_EQ(buffer->Lock(&data, &max, nullptr), S_OK);
    EXPECT_EQ(max, contiguous);
    for (UINT y = 0; y < h + h / 2; ++y) ASSERT_EQ(std::memcmp(data + y * w, t->row(y), w), 0) << "row " << y;
    data[w * h] = 0xee;  // first chroma byte
    EXPECT_EQ(buffer->Unlock(), S_OK);
    EXPECT_EQ(t->chromaRow(0)[0], 0xee) << "what is written through Lock reaches the texture";

    BYTE* scan0 = nullptr;
    LONG pitch = 0;
    ASSERT_EQ(twoD->Lock2D(&scan0, &pitch), S_OK);
    EXPECT_EQ(scan0, t->data());
    EXPECT_EQ(pitch, static_cast<LONG>(t->rowPitch()));
    EXPECT_EQ(twoD->Unlock2D(), S_OK);

    EXPECT_EQ(buffer->SetCurrentLength(contiguous), S_OK);
    DWORD current = 0;
    EXPECT_EQ(buffer->GetCurrentLength(&current), S_OK);
    EXPECT_EQ(current, contiguous);

    // The buffer holds the texture: it outlives the caller's reference.
    back.reset();
    texture.reset();
    ASSERT_EQ(buffer->Lock(&data, nullptr, nullptr), S_OK);
    EXPECT_EQ(data[w * h], 0xee);
    buffer->Unlock();
}

TEST(MfSurfaceBuffer, RefusesWhatIsNotOurTexture) {
    CP<IMFAttributes> notATexture;
    ASSERT_EQ(MFCreateAttributes(notATexture.put(), 0), S_OK);
    CP<IMFMediaBuffer> buffer;
    EXPECT_EQ(MFCreateDXGISurfaceBuffer(iidOf<ID3D11Texture2D>(), notATexture.get(), 0, FALSE, buffer.put()),
              E_INVALIDARG);
    EXPECT_FALSE(buffer);
    CP<ID3D11Texture2D> texture;
    texture.attach(patternTexture(64, 64));
    platform::faults::failOn("MFCreateDXGISurfaceBuffer", 1, E_OUTOFMEMORY);
    EXPECT_EQ(MFCreateDXGISurfaceBuffer(iidOf<ID3D11Texture2D>(), texture.get(), 0, FALSE, buffer.put()),
              E_OUTOFMEMORY);
    platform::faults::clear();
}

TEST(MfSample, TimeDurationAndBuffers) {
    CP<IMFSample> sample;
    ASSERT_EQ(MFCreateSample(sample.put()), S_OK);
    LONGLONG time = 0;
    EXPECT_EQ(sample->GetSampleTime(&time), MF_E_NO_SAMPLE_TIMESTAMP);
    EXPECT_EQ(sample->GetSampleDuration(&time), MF_E_NO_SAMPLE_DURATION);
    sample->SetSampleTime(0);
    sample->SetSampleDuration(166666);
    EXPECT_EQ(sample->GetSampleTime(&time), S_OK);
    EXPECT_EQ(time, 0);
    EXPECT_EQ(sample->GetSampleDuration(&time), S_OK);
    EXPECT_EQ(time, 166666);

    CP<IMFMediaBuffer> none;
    EXPECT_TRUE(FAILED(sample->ConvertToContiguousBuffer(none.put())));

    CP<IMFMediaBuffer> first, second;
    ASSERT_EQ(MFCreateMemoryBuffer(16, first.put()), S_OK);
    ASSERT_EQ(MFCreateMemoryBuffer(16, second.put()), S_OK);
    BYTE* data = nullptr;
    first->Lock(&data, nullptr, nullptr);
    std::memcpy(data, "abc", 3);
    first->Unlock();
    first->SetCurrentLength(3);
    second->Lock(&data, nullptr, nullptr);
    std::memcpy(data, "defg", 4);
    second->Unlock();
    second->SetCurrentLength(4);

    ASSERT_EQ(sample->AddBuffer(first.get()), S_OK);
    CP<IMFMediaBuffer> one;
    ASSERT_EQ(sample->ConvertToContiguousBuffer(one.put()), S_OK);
    EXPECT_EQ(one.get(), first.get()) << "one buffer is already contiguous";

    ASSERT_EQ(sample->AddBuffer(second.get()), S_OK);
    DWORD total = 0, count = 0;
    EXPECT_EQ(sample->GetTotalLength(&total), S_OK);
    EXPECT_EQ(total, 7u);
    ASSERT_EQ(sample->ConvertToContiguousBuffer(one.put()), S_OK);
    DWORD current = 0;
    ASSERT_EQ(one->Lock(&data, nullptr, &current), S_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), current), "abcdefg");
    one->Unlock();
    EXPECT_EQ(sample->GetBufferCount(&count), S_OK);
    EXPECT_EQ(count, 1u);

    platform::faults::failOn("IMFSample::ConvertToContiguousBuffer", 1, E_FAIL);
    EXPECT_EQ(sample->ConvertToContiguousBuffer(one.put()), E_FAIL);
    platform::faults::clear();
}

TEST(MfSample, KeepsItsBuffersAlive) {
    CP<IMFMediaBuffer> buffer;
    ASSERT_EQ(MFCreateMemoryBuffer(8, buffer.put()), S_OK);
    CP<IMFSample> sample;
    ASSERT_EQ(MFCreateSample(sample.put()), S_OK);
    sample->AddBuffer(buffer.get());
    EXPECT_EQ(buffer->AddRef(), 3u);
    buffer->Release();
    sample.reset();
    EXPECT_EQ(buffer->AddRef(), 2u);
    buffer->Release();
}

}  // namespace
