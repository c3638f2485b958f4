// MFTEnumEx over the transform registry: which entries each flag set lists,
// in which order, and what the activation objects carry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/com_ptr.h"
#include "platform/faults.h"
#include "platform/kernel.h"
#include "platform/mf_registry.h"

namespace {

using platform::mf::RegisteredTransform;

constexpr UINT32 kHardwareOnly = MFT_ENUM_FLAG_HARDWARE | MFT_ENUM_FLAG_SORTANDFILTER;
constexpr UINT32 kWithSoftware =
    MFT_ENUM_FLAG_SYNCMFT | MFT_ENUM_FLAG_ASYNCMFT | MFT_ENUM_FLAG_HARDWARE | MFT_ENUM_FLAG_SORTANDFILTER;
const MFT_REGISTER_TYPE_INFO kH264 = {MFMediaType_Video, MFVideoFormat_H264};

struct Listing {
    HRESULT status = E_FAIL;
    std::vector<std::wstring> names;
    std::vector<UINT32> async;
    bool arrayNull = false;
};

// MFTEnumEx, or MFTEnum2 with `attributes` when `enum2` is set.
Listing list(UINT32 flags, bool enum2 = false, IMFAttributes* attributes = nullptr) {
    IMFActivate** activates = nullptr;
    UINT32 count = 99;
    Listing result;
    result.status = enum2 ? MFTEnum2(MFT_CATEGORY_VIDEO_ENCODER, flags, nullptr, &kH264, attributes, &activates, &count)
                          : MFTEnumEx(MFT_CATEGORY_VIDEO_ENCODER, flags, nullptr, &kH264, &activates, &count);
    result.arrayNull = activates == nullptr;
    for (UINT32 i = 0; i < count && activates != nullptr; ++i) {
        LPWSTR name = nullptr;
        if (SUCCEEDED(activates[i]->GetAllocatedString(MFT_FRIENDLY_NAME_Attribute, &name, nullptr))) {
            result.names.emplace_back(name);
            CoTaskMemFree(name);
        }
        UINT32 async = 0;
        activates[i]->GetUINT32(MF_TRANSFORM_ASYNC, &async);
        result.async.push_back(async);
        activates[i]->Release();
    }
    CoTaskMemFree(activates);
    return result;
}

class MfEnum : public ::testing::Test {
protected:
    void TearDown() override {
        platform::mf::restoreBuiltInTransforms();
        platform::faults::clear();
    }
    static RegisteredTransform entry(const char* id, const wchar_t* name, UINT32 kind, bool async) {
        RegisteredTransform e;
        e.id = id;
        e.friendlyName = name;
        e.kind = kind;
        e.async = async;
        return e;
    }
};

TEST_F(MfEnum, HardwareOnlyFindsNothingOnThisMachine) {
    Listing found = list(kHardwareOnly);
    EXPECT_EQ(found.status, S_OK);
    EXPECT_TRUE(found.names.empty());
    EXPECT_TRUE(found.arrayNull);
}

TEST_F(MfEnum, SoftwareListsTheBuiltInEncodersInTheirOrder) {
    Listing found = list(kWithSoftware);
    EXPECT_EQ(found.status, S_OK);
    EXPECT_EQ(found.names, (std::vector<std::wstring>{L"x264 H.264 Encoder MFT", L"OpenH264 Encoder MFT",
                                                      L"x264 H.264 Async Encoder MFT"}));
    EXPECT_EQ(found.async, (std::vector<UINT32>{0, 0, 1}));
}

TEST_F(MfEnum, ActivatedBuiltInsSayWhetherTheyAreAsynchronous) {
    IMFActivate** activates = nullptr;
    UINT32 count = 0;
    ASSERT_EQ(MFTEnumEx(MFT_CATEGORY_VIDEO_ENCODER, kWithSoftware, nullptr, &kH264, &activates, &count), S_OK);
    ASSERT_EQ(count, 3u);
    for (UINT32 i = 0; i < count; ++i) {
        CP<IMFTransform> first, again;
        ASSERT_EQ(activates[i]->ActivateObject(iidOf<IMFTransform>(), first.putVoid()), S_OK);
        ASSERT_EQ(activates[i]->ActivateObject(iidOf<IMFTransform>(), again.putVoid()), S_OK);
        EXPECT_EQ(first.get(), again.get()) << "the same transform until shut down";
        CP<IMFAttributes> attributes;
        ASSERT_EQ(first->GetAttributes(attributes.put()), S_OK);
        UINT32 async = 0;
        attributes->GetUINT32(MF_TRANSFORM_ASYNC, &async);
        EXPECT_EQ(async, i == 2 ? 1u : 0u);
        CP<IMFMediaEventGenerator> events;
        EXPECT_EQ(SUCCEEDED(first->QueryInterface(iidOf<IMFMediaEventGenerator>(), events.putVoid())), i == 2);
        activates[i]->ShutdownObject();
        activates[i]->Release();
    }
    CoTaskMemFree(activates);
}

TEST_F(MfEnum, HardwareComesFirstThenSoftwareInRegistrationOrder) {
    platform::mf::clearTransforms();
    platform::mf::registerTransform(entry("soft-sync", L"soft sync", MFT_ENUM_FLAG_SYNCMFT, false));
    platform::mf::registerTransform(entry("soft-async", L"soft async", MFT_ENUM_FLAG_ASYNCMFT, true));
    platform::mf::registerTransform(entry("hard", L"hard", MFT_ENUM_FLAG_HARDWARE, true));
    RegisteredTransform other = entry("decoder", L"decoder", MFT_ENUM_FLAG_SYNCMFT, false);
    other.category = GUID{1, 2, 3, {4}};
    platform::mf::registerTransform(other);

    EXPECT_EQ(list(kWithSoftware).names, (std::vector<std::wstring>{L"hard", L"soft sync", L"soft async"}));
    EXPECT_EQ(list(kWithSoftware).async, (std::vector<UINT32>{1, 0, 1}));
    EXPECT_EQ(list(kHardwareOnly).names, (std::vector<std::wstring>{L"hard"}));
    EXPECT_EQ(list(MFT_ENUM_FLAG_SORTANDFILTER).names, (std::vector<std::wstring>{L"soft sync"}))
        << "no kind flag means synchronous software";

    // Replacing keeps the place; removing closes the gap.
    platform::mf::registerTransform(entry("soft-sync", L"soft sync 2", MFT_ENUM_FLAG_SYNCMFT, false));
    EXPECT_EQ(list(kWithSoftware).names, (std::vector<std::wstring>{L"hard", L"soft sync 2", L"soft async"}));
    EXPECT_TRUE(platform::mf::unregisterTransform("hard"));
    EXPECT_FALSE(platform::mf::unregisterTransform("hard"));
    EXPECT_EQ(list(kHardwareOnly).names.size(), 0u);
}

CP<IMFAttributes> adapterAttributes(const void* luid, UINT32 size) {
    CP<IMFAttributes> attributes;
    EXPECT_EQ(MFCreateAttributes(attributes.put(), 1), S_OK);
    attributes->SetBlob(MFT_ENUM_ADAPTER_LUID, static_cast<const UINT8*>(luid), size);
    return attributes;
}

// With an adapter named, MFTEnum2 lists that adapter's hardware encoders
// (and software ones as asked); without, it is MFTEnumEx.
TEST_F(MfEnum, Enum2ListsTheNamedAdaptersHardwareOnly) {
    platform::mf::clearTransforms();
    RegisteredTransform first = entry("gpu-1", L"GPU 1 encoder", MFT_ENUM_FLAG_HARDWARE, true);
    first.adapter = LUID{1, 0};
    RegisteredTransform second = entry("gpu-2", L"GPU 2 encoder", MFT_ENUM_FLAG_HARDWARE, true);
    second.adapter = LUID{2, 0};
    platform::mf::registerTransform(first);
    platform::mf::registerTransform(second);
    platform::mf::registerTransform(entry("soft", L"soft", MFT_ENUM_FLAG_SYNCMFT, false));

    const LUID gpu2{2, 0};
    CP<IMFAttributes> named = adapterAttributes(&gpu2, sizeof(gpu2));
    EXPECT_EQ(list(kHardwareOnly, true, named.get()).names, (std::vector<std::wstring>{L"GPU 2 encoder"}));
    EXPECT_EQ(list(kWithSoftware, true, named.get()).names, (std::vector<std::wstring>{L"GPU 2 encoder", L"soft"}));
    EXPECT_EQ(list(kHardwareOnly, true, nullptr).names,
              (std::vector<std::wstring>{L"GPU 1 encoder", L"GPU 2 encoder"}));
    EXPECT_EQ(list(kHardwareOnly).names, (std::vector<std::wstring>{L"GPU 1 encoder", L"GPU 2 encoder"}));

    // An adapter with software transforms only, or a LUID that is no LUID.
    EXPECT_EQ(list(MFT_ENUM_FLAG_SYNCMFT, true, named.get()).status, E_INVALIDARG);
    const std::uint32_t shortBlob = 2;
    CP<IMFAttributes> malformed = adapterAttributes(&shortBlob, sizeof(shortBlob));
    EXPECT_EQ(list(kHardwareOnly, true, malformed.get()).status, E_INVALIDARG);
}

TEST_F(MfEnum, OutputTypeFilter) {
    platform::mf::clearTransforms();
    RegisteredTransform hevc = entry("hevc", L"hevc", MFT_ENUM_FLAG_SYNCMFT, false);
    hevc.output.guidSubtype = GUID{0x43564548, 0, 0x10, {0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71}};
    platform::mf::registerTransform(hevc);
    platform::mf::registerTransform(entry("avc", L"avc", MFT_ENUM_FLAG_SYNCMFT, false));
    EXPECT_EQ(list(kWithSoftware).names, (std::vector<std::wstring>{L"avc"}));
}

TEST_F(MfEnum, ActivationMakesTheTransformOnceUntilShutdown) {
    platform::mf::clearTransforms();
    int made = 0;
    RegisteredTransform counted = entry("counted", L"counted", MFT_ENUM_FLAG_SYNCMFT, false);
    counted.create = [&made](IMFTransform** transform) {
        ++made;
        *transform = nullptr;
        return E_OUTOFMEMORY;  // the factory's failure is the activation's
    };
    platform::mf::registerTransform(counted);
    IMFActivate** activates = nullptr;
    UINT32 count = 0;
    ASSERT_EQ(MFTEnumEx(MFT_CATEGORY_VIDEO_ENCODER, kWithSoftware, nullptr, &kH264, &activates, &count), S_OK);
    ASSERT_EQ(count, 1u);
    CP<IMFTransform> transform;
    EXPECT_EQ(activates[0]->ActivateObject(iidOf<IMFTransform>(), transform.putVoid()), E_OUTOFMEMORY);
    EXPECT_EQ(made, 1);
    platform::faults::failOn("IMFActivate::ActivateObject", 1, E_ACCESSDENIED);
    EXPECT_EQ(activates[0]->ActivateObject(iidOf<IMFTransform>(), transform.putVoid()), E_ACCESSDENIED);
    EXPECT_EQ(made, 1) << "a refused activation makes nothing";
    activates[0]->Release();
    CoTaskMemFree(activates);
}

TEST_F(MfEnum, EnumerationPassesTheFaultPlan) {
    platform::faults::failOn("MFTEnumEx", 1, E_OUTOFMEMORY);
    Listing found = list(kWithSoftware);
    EXPECT_EQ(found.status, E_OUTOFMEMORY);
    EXPECT_TRUE(found.arrayNull);
}

}  // namespace
