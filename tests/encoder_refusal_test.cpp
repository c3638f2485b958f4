// What the encoder transforms refuse, and with which status, so that the
// program's candidate loop can move on to the next encoder.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "encoder_harness.h"
#include "platform/linux/encoders/encoder_transforms.h"

namespace {

using Factory = HRESULT (*)(int, IMFTransform**);
const Factory kFactories[] = {platform::mf::createX264Transform, platform::mf::createOpenH264Transform,
                              platform::mf::createAsyncX264Transform};

CP<IMFTransform> make(Factory factory) {
    CP<IMFTransform> t;
    factory(1, t.put());
    CP<IMFAttributes> attributes;
    t->GetAttributes(attributes.put());
    attributes->SetUINT32(MF_TRANSFORM_ASYNC_UNLOCK, 1);
    return t;
}

CP<IMFMediaType> videoType(const GUID& subtype, UINT32 w, UINT32 h, UINT32 fps) {
    CP<IMFMediaType> type;
    MFCreateMediaType(type.put());
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    type->SetGUID(MF_MT_SUBTYPE, subtype);
    type->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive);
    MFSetAttributeSize(type.get(), MF_MT_FRAME_SIZE, w, h);
    MFSetAttributeRatio(type.get(), MF_MT_FRAME_RATE, fps, 1);
    return type;
}

class EncoderRefusal : public ::testing::TestWithParam<int> {
protected:
    CP<IMFTransform> t = make(kFactories[GetParam()]);
};

TEST_P(EncoderRefusal, OutputTypes) {
    struct Row {
        const char* what;
        std::function<void(IMFMediaType*)> change;
    };
    const Row rows[] = {
        {"0 x 0 frame size", [](IMFMediaType* m) { MFSetAttributeSize(m, MF_MT_FRAME_SIZE, 0, 0); }},
        {"odd frame size", [](IMFMediaType* m) { MFSetAttributeSize(m, MF_MT_FRAME_SIZE, 321, 240); }},
        {"no frame size", [](IMFMediaType* m) { m->DeleteItem(MF_MT_FRAME_SIZE); }},
        {"no frame rate", [](IMFMediaType* m) { m->DeleteItem(MF_MT_FRAME_RATE); }},
        {"unknown subtype", [](IMFMediaType* m) { m->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_NV12); }},
        {"not video", [](IMFMediaType* m) { m->SetGUID(MF_MT_MAJOR_TYPE, MFVideoFormat_H264); }},
        {"interlaced", [](IMFMediaType* m) { m->SetUINT32(MF_MT_INTERLACE_MODE, 3); }},
        {"unknown profile", [](IMFMediaType* m) { m->SetUINT32(MF_MT_MPEG2_PROFILE, 244); }},
    };
    for (const Row& row : rows) {
        CP<IMFMediaType> type = videoType(MFVideoFormat_H264, 320, 240, 60);
        row.change(type.get());
        EXPECT_EQ(t->SetOutputType(0, type.get(), 0), MF_E_INVALIDMEDIATYPE) << row.what;
    }
    CP<IMFMediaType> current;
    EXPECT_EQ(t->GetOutputCurrentType(0, current.put()), MF_E_TRANSFORM_TYPE_NOT_SET) << "nothing was taken";
    EXPECT_EQ(t->SetOutputType(0, videoType(MFVideoFormat_H264, 320, 240, 60).get(), 0), S_OK);
    EXPECT_EQ(t->SetOutputType(1, videoType(MFVideoFormat_H264, 320, 240, 60).get(), 0), MF_E_INVALIDSTREAMNUMBER);
}

TEST_P(EncoderRefusal, InputTypesMustMatchTheOutput) {
    EXPECT_EQ(t->SetInputType(0, videoType(MFVideoFormat_NV12, 320, 240, 60).get(), 0), MF_E_TRANSFORM_TYPE_NOT_SET)
        << "the output type comes first";
    ASSERT_EQ(t->SetOutputType(0, videoType(MFVideoFormat_H264, 320, 240, 60).get(), 0), S_OK);
    EXPECT_EQ(t->SetInputType(0, videoType(MFVideoFormat_NV12, 320, 200, 60).get(), 0), MF_E_INVALIDMEDIATYPE);
    EXPECT_EQ(t->SetInputType(0, videoType(MFVideoFormat_NV12, 320, 240, 30).get(), 0), MF_E_INVALIDMEDIATYPE);
    EXPECT_EQ(t->SetInputType(0, videoType(MFVideoFormat_H264, 320, 240, 60).get(), 0), MF_E_INVALIDMEDIATYPE);
    const GUID yuy2 = {0x32595559, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    EXPECT_EQ(t->SetInputType(0, videoType(yuy2, 320, 240, 60).get(), 0), MF_E_INVALIDMEDIATYPE);
    CP<IMFMediaType> current;
    EXPECT_EQ(t->GetInputCurrentType(0, current.put()), MF_E_TRANSFORM_TYPE_NOT_SET);
    // A test-only call checks without taking the type.
    EXPECT_EQ(t->SetInputType(0, videoType(MFVideoFormat_NV12, 320, 240, 60).get(), 0x1), S_OK);
    EXPECT_EQ(t->GetInputCurrentType(0, current.put()), MF_E_TRANSFORM_TYPE_NOT_SET);
    EXPECT_EQ(t->SetInputType(0, videoType(MFVideoFormat_NV12, 320, 240, 60).get(), 0), S_OK);
    EXPECT_EQ(t->GetInputCurrentType(0, current.put()), S_OK);
    // Once both agree, another output size would leave them disagreeing.
    EXPECT_EQ(t->SetOutputType(0, videoType(MFVideoFormat_H264, 640, 480, 60).get(), 0), MF_E_INVALIDMEDIATYPE);
}

TEST_P(EncoderRefusal, CodecSettings) {
    CP<ICodecAPI> api;
    ASSERT_EQ(t->QueryInterface(IID_ICodecAPI, api.putVoid()), S_OK);
    struct Row {
        const GUID* property;
        VARTYPE vt;
        ULONG value;
        HRESULT expected;
    };
    const Row rows[] = {
        {&CODECAPI_AVEncMPVDefaultBPictureCount, VT_UI4, 0, S_OK},
        {&CODECAPI_AVEncMPVDefaultBPictureCount, VT_UI4, 2, E_INVALIDARG},
        {&CODECAPI_AVEncCommonQuality, VT_UI4, 100, S_OK},
        {&CODECAPI_AVEncCommonQuality, VT_UI4, 101, E_INVALIDARG},
        {&CODECAPI_AVEncCommonQuality, VT_BOOL, 1, E_INVALIDARG},
        {&CODECAPI_AVEncCommonRateControlMode, VT_UI4, 3, S_OK},
        {&CODECAPI_AVEncCommonRateControlMode, VT_UI4, 4, E_INVALIDARG},
        {&CODECAPI_AVEncCommonQualityVsSpeed, VT_UI4, 0, S_OK},
        {&CODECAPI_AVEncCommonQualityVsSpeed, VT_UI4, 101, E_INVALIDARG},
        {&CODECAPI_AVEncCommonMeanBitRate, VT_UI4, 0, E_INVALIDARG},
        {&CODECAPI_AVEncMPVGOPSize, VT_UI4, 30, S_OK},
        {&CODECAPI_AVEncCommonRealTime, VT_BOOL, 0, S_OK},
        {&MF_MT_FRAME_SIZE, VT_UI4, 1, E_NOTIMPL},
    };
    for (const Row& row : rows) {
        VARIANT v;
        VariantInit(&v);
        v.vt = row.vt;
        if (row.vt == VT_BOOL)
            v.boolVal = row.value ? VARIANT_TRUE : VARIANT_FALSE;
        else
            v.ulVal = row.value;
        EXPECT_EQ(api->SetValue(row.property, &v), row.expected) << "value " << row.value;
    }
    VARIANT got;
    ASSERT_EQ(api->GetValue(&CODECAPI_AVEncMPVGOPSize, &got), S_OK);
    EXPECT_EQ(got.ulVal, 30u);
}

TEST_P(EncoderRefusal, DeviceManager) {
    UINT token = 0;
    CP<IMFDXGIDeviceManager> manager;
    ASSERT_EQ(MFCreateDXGIDeviceManager(&token, manager.put()), S_OK);
    EXPECT_EQ(t->ProcessMessage(MFT_MESSAGE_SET_D3D_MANAGER, reinterpret_cast<ULONG_PTR>(manager.get())), S_OK);
    CP<IMFAttributes> notAManager;
    MFCreateAttributes(notAManager.put(), 0);
    EXPECT_EQ(t->ProcessMessage(MFT_MESSAGE_SET_D3D_MANAGER, reinterpret_cast<ULONG_PTR>(notAManager.get())),
              E_NOINTERFACE);
    EXPECT_EQ(t->ProcessMessage(MFT_MESSAGE_SET_D3D_MANAGER, 0), S_OK);
}

TEST_P(EncoderRefusal, PicturesThatDoNotFit) {
    EncoderUnderTest e;
    EncoderOptions o;
    ASSERT_EQ(configureLikeTheProgram(t.get(), o, nullptr, e, nullptr), S_OK);
    if (e.async) {
        std::vector<std::vector<std::uint8_t>> none;
        ASSERT_TRUE(pumpEvents(e, 0, none));
    }
    // A picture of another size, in a texture or a short memory buffer.
    auto small = desktopPicture(160, 96, 0);
    EXPECT_EQ(submitPicture(e, small, 160, 96, true, 0, o.fps), E_INVALIDARG);
    EXPECT_EQ(submitPicture(e, small, 160, 96, false, 0, o.fps), E_INVALIDARG);
    CP<IMFSample> empty;
    MFCreateSample(empty.put());
    EXPECT_EQ(t->ProcessInput(0, empty.get(), 0), E_INVALIDARG);
    // Nothing was taken, so nothing comes out.
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(takeOutput(e, bytes), MF_E_TRANSFORM_NEED_MORE_INPUT);
}

std::string encoderName(const ::testing::TestParamInfo<int>& info) {
    const char* names[] = {"x264", "openh264", "x264async"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(AllEncoders, EncoderRefusal, ::testing::Range(0, 3), encoderName);

}  // namespace
