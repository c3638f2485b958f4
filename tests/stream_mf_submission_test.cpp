// Frame submission and output collection with simulated Media Foundation
// encoders: sample timing, the readback buffer, refused input, the switch
// from GPU textures to readback, held-back pictures and the asynchronous
// encoder's input requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/sim/mf/mf_sim.h"
#include "stream_fixture.h"
#include "test_support.h"

namespace {

class MfSubmission : public streamtest::SenderFixture {
protected:
    void SetUp() override {
        SenderFixture::SetUp();
        platform::testclock::install();
    }
    void TearDown() override {
        // Shut down as the Sender shuts its encoder down: an asynchronous
        // encoder's pending event request holds it until then.
        s.releaseEncoder();
        sim::mf::clearEncoders();
        platform::testclock::uninstall();
        SenderFixture::TearDown();
    }
    // Configures the sender's encoder from a script, as encoder choice does.
    std::shared_ptr<sim::mf::SimEncoder> use(sim::mf::EncoderScript script, bool gpuInput = false) {
        auto encoder = sim::mf::addEncoder(std::move(script));
        CP<IMFActivate> activate;
        activate.attach(sim::mf::createActivate(encoder));
        s.zeroCopy = false;
        EXPECT_TRUE(s.configureEncoder(activate.get()));
        s.zeroCopy = gpuInput;
        return encoder;
    }
};

TEST_F(MfSubmission, SampleTimesStartAtZeroAndAreExactForAnyElapsedTime) {
    auto enc = use({.holdBack = 100});
    s.options.fps = 60;
    StderrCapture log;
    s.encodeFrame();
    const std::int64_t base = s.sampleTimeBase;
    EXPECT_EQ(base, platform::testclock::ticks());
    platform::testclock::advanceTicks(166'667);
    s.encodeFrame();
    // About 29 years later: a naive ticks x 10^7 would overflow 64 bits.
    const std::int64_t late = 9'223'372'036'854LL;
    platform::testclock::setTicks(base + late * 1000 + 7);
    s.encodeFrame();
    const sim::mf::EncoderRecord& r = enc->record();
    ASSERT_EQ(r.inputTimes.size(), 3u);
    EXPECT_EQ(r.inputTimes[0], 0);
    EXPECT_EQ(r.inputTimes[1], 166'667);
    EXPECT_EQ(r.inputTimes[2], late * 1000 + 7) << "ticks are 100 ns at 10 MHz";
    EXPECT_EQ(s.sampleTimeBase, base) << "never reset";
    EXPECT_EQ(s.inFlight, 3);
    EXPECT_EQ(s.inputTimes.size(), 3u);
    EXPECT_EQ(log.text(), "") << "held pictures are not an error";
    EXPECT_EQ(r.inputSurfaces, (std::vector<IUnknown*>{nullptr, nullptr, nullptr})) << "read back into memory";
}

// Keeps what each ProcessInput call was given; produces nothing.
class CapturingEncoder final : public platform::ComObject<IMFTransform> {
public:
    struct Input {
        LONGLONG time = -1;
        LONGLONG duration = -1;
        std::vector<unsigned char> bytes;
    };
    HRESULT GetAttributes(IMFAttributes**) override { return E_NOTIMPL; }
    HRESULT GetInputStreamInfo(DWORD, MFT_INPUT_STREAM_INFO*) override { return E_NOTIMPL; }
    HRESULT GetOutputStreamInfo(DWORD, MFT_OUTPUT_STREAM_INFO*) override { return E_NOTIMPL; }
    HRESULT SetInputType(DWORD, IMFMediaType*, DWORD) override { return E_NOTIMPL; }
    HRESULT SetOutputType(DWORD, IMFMediaType*, DWORD) override { return E_NOTIMPL; }
    HRESULT GetInputCurrentType(DWORD, IMFMediaType**) override { return E_NOTIMPL; }
    HRESULT GetOutputCurrentType(DWORD, IMFMediaType**) override { return E_NOTIMPL; }
    HRESULT ProcessMessage(MFT_MESSAGE_TYPE, ULONG_PTR) override { return S_OK; }
    HRESULT ProcessInput(DWORD, IMFSample* sample, DWORD) override {
        Input in;
        sample->GetSampleTime(&in.time);
        sample->GetSampleDuration(&in.duration);
        CP<IMFMediaBuffer> buffer;
        if (SUCCEEDED(sample->ConvertToContiguousBuffer(buffer.put()))) {
            BYTE* data = nullptr;
            DWORD length = 0;
            if (SUCCEEDED(buffer->Lock(&data, nullptr, &length))) {
                in.bytes.assign(data, data + length);
                buffer->Unlock();
            }
        }
        inputs.push_back(std::move(in));
        return S_OK;
    }
    HRESULT ProcessOutput(DWORD, DWORD, MFT_OUTPUT_DATA_BUFFER*, DWORD*) override {
        return MF_E_TRANSFORM_NEED_MORE_INPUT;
    }
    std::vector<Input> inputs;
};

TEST_F(MfSubmission, SampleDurationIsTheIntegerIntervalInHundredNanoseconds) {
    auto* encoder = new CapturingEncoder;
    s.encoder.attach(encoder);
    for (int fps : {60, 30, 25, 240, 1}) {
        s.options.fps = fps;
        ASSERT_TRUE(s.encodeFrame());
    }
    ASSERT_EQ(encoder->inputs.size(), 5u);
    const LONGLONG expected[] = {166'666, 333'333, 400'000, 41'666, 10'000'000};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(encoder->inputs[i].duration, expected[i]);
    EXPECT_EQ(encoder->inputs[0].time, 0);
}

TEST_F(MfSubmission, ReadbackBufferIsContiguousNv12WithoutRowGaps) {
    s.pictureWidth = 1920;
    s.pictureHeight = 1080;
    s.nv12Texture = streamtest::makeTexture(s.d3dDevice.get(), 1920, 1080, DXGI_FORMAT_NV12);
    s.stagingTexture = streamtest::makeTexture(s.d3dDevice.get(), 1920, 1080, DXGI_FORMAT_NV12, D3D11_USAGE_STAGING);
    platform::d3d::Texture* nv12 = platform::d3d::textureFrom(s.nv12Texture.get());
    ASSERT_GE(nv12->rowPitch(), 1920u);
    // Each row's bytes name it; the padding beyond 1920 bytes holds 0xEE.
    for (UINT y = 0; y < 1080; ++y) {
        std::memset(nv12->writableRow(y), 0xEE, nv12->rowPitch());
        std::memset(nv12->writableRow(y), static_cast<int>(y % 200), 1920);
        nv12->writableRow(y)[1919] = 0x11;
    }
    for (UINT r = 0; r < 540; ++r) {
        std::memset(nv12->writableChromaRow(r), 0xEE, nv12->rowPitch());
        std::memset(nv12->writableChromaRow(r), static_cast<int>(200 + r % 50), 1920);
    }
    auto* encoder = new CapturingEncoder;
    s.encoder.attach(encoder);
    ASSERT_TRUE(s.encodeFrame());
    ASSERT_EQ(encoder->inputs.size(), 1u);
    const std::vector<unsigned char>& b = encoder->inputs[0].bytes;
    ASSERT_EQ(b.size(), 3'110'400u);
    for (std::size_t y = 0; y < 1080; ++y) {
        ASSERT_EQ(b[y * 1920], y % 200) << y;
        ASSERT_EQ(b[y * 1920 + 1918], y % 200) << y;
        ASSERT_EQ(b[y * 1920 + 1919], 0x11) << y;
    }
    for (std::size_t r = 0; r < 540; ++r) {
        ASSERT_EQ(b[(1080 + r) * 1920], 200 + r % 50) << r;
        ASSERT_EQ(b[(1080 + r) * 1920 + 1919], 200 + r % 50) << r;
    }
}

TEST_F(MfSubmission, RefusedInputPassesThePictureOverSilently) {
    auto enc = use({.holdBack = 100});
    platform::faults::failOn("IMFTransform::ProcessInput", 1, MF_E_NOTACCEPTING);
    {
        StderrCapture quiet;
        EXPECT_TRUE(s.encodeFrame());
        EXPECT_EQ(quiet.text(), "");
    }
    EXPECT_TRUE(s.pictureRefused) << "it stays waiting for the encoder's next turn";
    EXPECT_EQ(s.inFlight, 0);
    EXPECT_TRUE(s.inputTimes.empty());
    EXPECT_EQ(s.statPrepareMsMax, 0);
    platform::faults::failOn("IMFTransform::ProcessInput", 1, E_INVALIDARG);
    StderrCapture log;
    EXPECT_TRUE(s.encodeFrame());
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"ProcessInput failed 0x80070057"}));
    EXPECT_EQ(s.inFlight, 0);
    EXPECT_EQ(enc->record().inputs, 0);
}

TEST_F(MfSubmission, ASynchronousEncoderThatRefusesInputGivesItsOutputFirst) {
    // A picture went in behind the sender's back, and the encoder holds its
    // output: it takes no input until that is collected.
    auto enc = use({.pictures = {{0, 0, 0, 1, 0x65, 1}}});
    CP<IMFSample> sample;
    CP<IMFMediaBuffer> buffer;
    ASSERT_EQ(MFCreateSample(sample.put()), S_OK);
    ASSERT_EQ(MFCreateMemoryBuffer(kWidth * kHeight * 3 / 2, buffer.put()), S_OK);
    buffer->SetCurrentLength(kWidth * kHeight * 3 / 2);
    sample->AddBuffer(buffer.get());
    ASSERT_EQ(s.encoder->ProcessInput(0, sample.get(), 0), S_OK);
    StderrCapture quiet;
    EXPECT_TRUE(s.encodeFrame());
    EXPECT_TRUE(s.pictureRefused);
    EXPECT_EQ(s.statPictures, 1u) << "the held output was taken out and sent";
    // Now it takes the picture that waited.
    EXPECT_TRUE(s.encodeFrame());
    EXPECT_FALSE(s.pictureRefused);
    EXPECT_EQ(enc->record().inputs, 2);
}

TEST_F(MfSubmission, FailedGpuInputSwitchesToReadbackForThisAndEveryLaterPicture) {
    auto enc = use({.holdBack = 100}, true);
    platform::faults::failOn("IMFTransform::ProcessInput", 1, E_FAIL);
    StderrCapture log;
    EXPECT_TRUE(s.encodeFrame());
    EXPECT_FALSE(s.zeroCopy);
    EXPECT_EQ(s.ringNext, 0) << "a texture the encoder did not take is not passed by";
    s.encodeFrame();
    s.encodeFrame();
    EXPECT_EQ(s.ringNext, 0) << "the ring does not move on the readback path";
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"GPU-texture input failed (0x80004005); switching to the readback path"}));
    const sim::mf::EncoderRecord& r = enc->record();
    EXPECT_EQ(r.inputs, 3) << "the failed picture itself came through the readback path";
    EXPECT_EQ(r.inputSurfaces, (std::vector<IUnknown*>{nullptr, nullptr, nullptr}));
    // Conversions: ring 0, then the readback target three times.
    ASSERT_EQ(video->targets.size(), 4u);
    EXPECT_EQ(video->targets[0], s.ringViews[0].get());
    for (int i = 1; i < 4; ++i) EXPECT_EQ(video->targets[i], s.vpOutputView.get());
    EXPECT_EQ(s.inFlight, 3);
}

TEST_F(MfSubmission, GpuInputHandsTheRingTexturesInTurn) {
    auto enc = use({.holdBack = 100}, true);
    StderrCapture log;
    for (int i = 0; i < 5; ++i) s.encodeFrame();
    EXPECT_EQ(log.text(), "");
    EXPECT_TRUE(s.zeroCopy);
    const sim::mf::EncoderRecord& r = enc->record();
    ASSERT_EQ(r.inputSurfaces.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(r.inputSurfaces[i], static_cast<IUnknown*>(s.ringTextures[i % 4].get())) << i;
}

TEST_F(MfSubmission, FailedConversionOnTheGpuPathAlsoSwitches) {
    auto enc = use({.holdBack = 100}, true);
    video->failures.push_back(E_INVALIDARG);
    StderrCapture log;
    s.encodeFrame();
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"GPU-texture input failed (0x80070057); switching to the readback path"}));
    EXPECT_EQ(enc->record().inputs, 1);
    // A readback conversion failure is logged and the picture dropped.
    video->failures.push_back(E_FAIL);
    log.stop();
    StderrCapture log2;
    EXPECT_TRUE(s.encodeFrame());
    EXPECT_EQ(log2.lines(), (std::vector<std::string>{"colour conversion failed 0x80004005"}));
    EXPECT_EQ(enc->record().inputs, 1);
}

TEST_F(MfSubmission, DrainWithNothingReadyChangesNothingAndOddFailuresAreLogged) {
    auto enc = use({.holdBack = 1});
    {
        StderrCapture quiet;
        EXPECT_TRUE(s.encodeFrame());  // held back: ProcessOutput has nothing yet
        EXPECT_TRUE(s.drain());
        EXPECT_EQ(quiet.text(), "");
    }
    EXPECT_EQ(s.inFlight, 1);
    EXPECT_EQ(s.statLatencyCount, 0u);
    StderrCapture log;
    platform::faults::failOn("IMFTransform::ProcessOutput", 1, MF_E_TRANSFORM_STREAM_CHANGE);
    EXPECT_TRUE(s.drain());
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"ProcessOutput failed 0xc00d6d61"}));
    EXPECT_EQ(s.inFlight, 1);
}

TEST_F(MfSubmission, OutputComesOutFirstInFirstOutWithItsLatency) {
    auto enc = use({.holdBack = 1});
    s.encodeFrame();
    platform::testclock::advanceMs(10);
    s.encodeFrame();  // the first picture comes out now, 10 ms after it went in
    EXPECT_EQ(s.inFlight, 1);
    EXPECT_EQ(s.statLatencyCount, 1u);
    EXPECT_DOUBLE_EQ(s.statLatencyMsMax, 10.0);
    EXPECT_EQ(s.statPictures, 1u);
    // After an idle flush forgot the submission times, output still goes out.
    s.inputTimes.clear();
    s.inFlight = 0;
    s.encoder->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0);
    EXPECT_TRUE(s.drain());
    EXPECT_EQ(s.statPictures, 2u);
    EXPECT_EQ(s.inFlight, 0);
    EXPECT_EQ(s.statLatencyCount, 1u);
    EXPECT_FALSE(received().empty());
}

TEST_F(MfSubmission, EncoderProvidedSamplesAreReleased) {
    auto enc = use({.outputFlags = MFT_OUTPUT_STREAM_PROVIDES_SAMPLES});
    EXPECT_TRUE(s.encoderProvidesSamples);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(s.encodeFrame());
    EXPECT_EQ(s.statPictures, 3u);
    EXPECT_EQ(s.inFlight, 0);
    // Each sample the encoder handed over was released (the sanitizer
    // build's leak check sees any that is not), and all three arrived.
    std::vector<unsigned char> bytes = received();
    const unsigned char trailer[] = {0, 0, 0, 1, 0x09, 0xF0, 0, 0, 0, 1, 0x0C, 0xFF, 0x80};
    int units = 0;
    for (auto it = bytes.begin(); (it = std::search(it, bytes.end(), trailer, trailer + 13)) != bytes.end(); ++it)
        ++units;
    EXPECT_EQ(units, 3);
}

TEST_F(MfSubmission, AsyncEncoderRequestsAreCountedAndSpent) {
    auto enc = use({.async = true, .holdBack = 100, .inputSlots = 3});
    ASSERT_TRUE(s.encoderAsync);
    s.pump();
    EXPECT_EQ(s.inputCredits, 3);
    EXPECT_EQ(s.maxInputSlots, 3);
    EXPECT_TRUE(s.encodeFrame());
    EXPECT_EQ(s.inputCredits, 2);
    EXPECT_EQ(s.inFlight, 1);
    s.pump();  // the encoder asks again at once while it fills its pipeline
    EXPECT_EQ(s.inputCredits, 3);
    EXPECT_EQ(s.maxInputSlots, 3);
    // A picture taken without an open request leaves the credits at 0.
    s.inputCredits = 0;
    EXPECT_TRUE(s.encodeFrame());
    EXPECT_EQ(s.inputCredits, 0);
    EXPECT_EQ(s.inFlight, 2);
}

TEST_F(MfSubmission, FailedSendInsidePumpStopsAndLeavesTheRestQueued) {
    auto enc = use({.async = true, .holdBack = 1000, .autoEvents = false});
    ASSERT_TRUE(enc->queueEvent(METransformNeedInput));
    ASSERT_TRUE(enc->queueEvent(METransformNeedInput));
    s.pump();
    ASSERT_EQ(s.inputCredits, 2);
    ASSERT_TRUE(s.encodeFrame());
    ASSERT_TRUE(s.encodeFrame());
    ASSERT_EQ(s.inFlight, 2);
    // Both pictures are announced; the tablet has gone.
    s.encoder->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0);
    ASSERT_TRUE(enc->queueEvent(METransformHaveOutput));
    ASSERT_TRUE(enc->queueEvent(METransformHaveOutput));
    closeTablet();
    s.pump();
    EXPECT_EQ(enc->record().outputs, 1) << "the loop stopped at the failed send";
    EXPECT_EQ(s.inFlight, 1) << "the picture counts as come out";
    EXPECT_EQ(s.statLatencyCount, 1u);
    // The second announcement waits for the next call.
    s.pump();
    EXPECT_EQ(enc->record().outputs, 2);
    EXPECT_EQ(s.inFlight, 0);
    EXPECT_TRUE(s.peerGone());
}

}  // namespace
