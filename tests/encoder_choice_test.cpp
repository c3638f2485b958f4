/*
 * Checks which H.264 encoder the sender settles on and what it logs on the way, with simulated
 * transforms and a simulated NVENC driver. A test scripts candidates with addEncoder, sets options
 * or adapter state on the sender and calls pick, then compares the captured lines, the sender's
 * fields and the record kept by the simulated encoder. Where its conditions hold, NVENC is tried
 * first; otherwise, or when it fails, the Media Foundation candidates follow in order. Simulated
 * encoders, the NVENC driver and faults live outside the sender, so tests that loop over cases
 * must reset what the previous case left.
 */
#include <string>
#include <vector>

#include "app/mf_library.h"
#include "encoder_fixture.h"
#include "platform/d3d11.h"
#include "platform/modules.h"
#include "platform/sim/capture/dxgi_sim.h"
#include "platform/sim/nvenc/nvenc_sim.h"

namespace {

using sim::mf::addEncoder;
using Lines = std::vector<std::string>;

class EncoderChoice : public EncoderTest {
protected:
    // Runs after tests that never installed the NVENC simulation as well, so uninstalling must be
    // allowed without an install.
    void TearDown() override {
        EncoderTest::TearDown();
        sim::nvenc::uninstall();
    }

    // The capture and conversion state of an NVIDIA adapter on the
    // zero-copy path: a device and four NV12 ring textures.
    void nvidiaZeroCopy() {
        // A failed ASSERT in a helper returns from the helper alone; the calling test goes on and
        // fails at its own checks.
        ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                    sender.d3dDevice.put(), nullptr, sender.d3dContext.put()),
                  S_OK);
        for (auto& ring : sender.ringTextures) {
            D3D11_TEXTURE2D_DESC desc{};
            desc.Width = 1280;
            desc.Height = 720;
            desc.MipLevels = 1;
            desc.ArraySize = 1;
            desc.Format = DXGI_FORMAT_NV12;
            desc.SampleDesc.Count = 1;
            desc.BindFlags = D3D11_BIND_RENDER_TARGET;
            ASSERT_EQ(sender.d3dDevice->CreateTexture2D(&desc, nullptr, ring.put()), S_OK);
        }
        // Set by hand, because the device created above is the default one and says nothing of the
        // vendor. Together with zeroCopy this is what lets the choice try NVENC, so a test that
        // wants other values must set them after this call.
        sender.vendorId = 0x10DE;
        sender.zeroCopy = true;
    }
};

TEST_F(EncoderChoice, NvidiaOnTheZeroCopyPathOpensNvencAndEnumeratesNothing) {
    nvidiaZeroCopy();
    sim::nvenc::install();
    // A usable hardware transform stands ready, so that its untouched record shows the enumeration
    // was skipped and not merely empty.
    auto mft = addEncoder({.hardware = true});
    ASSERT_TRUE(pick());
    EXPECT_EQ(lines, (Lines{"using encoder: NVIDIA NVENC (direct), quality target 22, cap 40000 kbit/s"}));
    EXPECT_TRUE(sender.nvencActive);
    EXPECT_EQ(sender.encoderName, "NVIDIA NVENC (direct)");
    EXPECT_FALSE(mft->record().activated);
    EXPECT_FALSE(sender.encoder);
    // The four ring textures were registered, in order.
    const auto& registrations = sim::nvenc::record().registrations;
    // Asserted before the loop, which would otherwise index past the end of a shorter list.
    ASSERT_EQ(registrations.size(), 4u);
    // Identity is compared, not just the number: registration i must belong to ring texture i.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(registrations[i].resourceToRegister, sender.ringTextures[i].get());
    EXPECT_EQ(sim::nvenc::record().init.encodeWidth, 1280u);
    EXPECT_EQ(sim::nvenc::record().config.rcParams.targetQuality, 22);
}

TEST_F(EncoderChoice, NvencIsNotTriedOffTheZeroCopyPathOrWhenRuledOut) {
    struct Case {
        const char* what;
        bool zeroCopy, noNvenc, list;
        std::uint32_t vendor;
    } cases[] = {
        {"--copy", false, false, false, 0x10DE},
        {"--no-nvenc", true, true, false, 0x10DE},
        {"--list", true, false, true, 0x10DE},
        {"another vendor", true, false, false, 0x8086},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::mf::clearEncoders();
        sender.encoder.reset();
        nvidiaZeroCopy();
        // The driver is installed and would work, so the empty call record below means that it was
        // not even asked.
        sim::nvenc::install();
        // These come after nvidiaZeroCopy, which sets zeroCopy and the vendor itself and would
        // overwrite the case's values.
        sender.zeroCopy = c.zeroCopy;
        sender.options.noNvenc = c.noNvenc;
        sender.options.list = c.list;
        sender.vendorId = c.vendor;
        addEncoder({.friendlyName = L"Hardware H.264", .hardware = true});
        ASSERT_TRUE(pick());
        EXPECT_EQ(lines, (Lines{"trying encoder #0", "  rate control: quality 85",
                                "using encoder #0: Hardware H.264 (synchronous)"}));
        EXPECT_TRUE(sim::nvenc::record().calls.empty());
        EXPECT_FALSE(sender.nvencActive);
    }
}

TEST_F(EncoderChoice, FailedNvencIsTornDownAndMediaFoundationTried) {
    // A null entry leaves the driver uninstalled. Otherwise the driver is installed with the given
    // version, and an entry that names a function makes the first call of that function fail.
    struct Case {
        const char* entry;
        std::uint32_t driverVersion;
        Lines nvencLines;
    } cases[] = {
        {nullptr, 0, {"NVENC not used: no NVIDIA encoder driver (nvEncodeAPI64.dll)"}},
        {"nvEncCreateBitstreamBuffer",
         nvencDriverVersion(12, 2),
         {"NVENC not used: cannot create the output buffer (NVENC status 10)"}},
        {"",
         nvencDriverVersion(11, 0),
         {"NVENC not used: the NVIDIA driver is too old", "  NVENC: the driver offers API 11.0, 12.2 is needed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nvencLines.front());
        sim::mf::clearEncoders();
        sender.encoder.reset();
        platform::faults::clear();
        nvidiaZeroCopy();
        if (c.entry != nullptr) {
            sim::nvenc::install();
            // The version decides how far the attempt gets: 11.0 is below the 12.2 that is needed
            // and is refused at once, while 12.2 passes and reaches the creation of the output
            // buffer.
            sim::nvenc::script().maxSupportedVersion = c.driverVersion;
            if (*c.entry != 0) platform::faults::failOn(c.entry, 1, NV_ENC_ERR_OUT_OF_MEMORY);
        } else {
            sim::nvenc::uninstall();
        }
        addEncoder({.friendlyName = L"Hardware H.264", .hardware = true});
        ASSERT_TRUE(pick());
        // The NVENC lines come first and the ordinary choice follows unchanged, as if NVENC had
        // not been there.
        Lines expected = c.nvencLines;
        expected.insert(expected.end(), {"trying encoder #0", "  rate control: quality 85",
                                         "using encoder #0: Hardware H.264 (synchronous)"});
        EXPECT_EQ(lines, expected);
        EXPECT_FALSE(sender.nvencActive);
        // An output buffer can be created only in an open session, so the second case fails with a
        // session to give back. Handles, sessions, registrations and the loaded library must all
        // be gone before Media Foundation takes over.
        EXPECT_EQ(sender.nvenc.library, nullptr);
        EXPECT_EQ(sender.nvenc.encoderHandle, nullptr);
        EXPECT_EQ(sim::nvenc::record().liveSessions, 0);
        EXPECT_EQ(sim::nvenc::record().liveRegistrations, 0);
        EXPECT_EQ(platform::modules::loadedCount(), 0);
    }
}

TEST_F(EncoderChoice, NothingToEnumerateLogsTheStatus) {
    EXPECT_FALSE(pick());
    EXPECT_EQ(lines, (Lines{"no H.264 encoder found (0x00000000)"}));

    // Now an encoder exists but the enumeration fails. The line is the same except for its status:
    // 0x00000000 means nothing was found, 0x8007000e (E_OUTOFMEMORY) that the search itself
    // failed.
    platform::faults::failOn("MFTEnumEx", 1, E_OUTOFMEMORY);
    addEncoder({.hardware = true});
    EXPECT_FALSE(pick());
    EXPECT_EQ(lines, (Lines{"no H.264 encoder found (0x8007000e)"}));
}

TEST_F(EncoderChoice, SoftwareEncodersAreListedOnlyWithSoftwareAndAfterHardwareOnes) {
    auto software = addEncoder({.friendlyName = L"Software"});
    // The software encoder is present but not a candidate without the option, so the choice fails
    // without activating it.
    EXPECT_FALSE(pick());
    EXPECT_EQ(lines, (Lines{"no H.264 encoder found (0x00000000)"}));
    EXPECT_FALSE(software->record().activated);

    // Added second, yet it becomes #0: hardware encoders go before software ones whatever the
    // order they were added in. Its output type fails so that the choice has to move on and show
    // the software encoder as #1.
    auto hardware = addEncoder({.friendlyName = L"Hardware", .hardware = true, .outputType = E_FAIL});
    sender.options.software = true;
    ASSERT_TRUE(pick());
    EXPECT_EQ(lines, (Lines{"trying encoder #0", "  Hardware: output type rejected (0x80004005)", "trying encoder #1",
                            "  rate control: quality 85", "using encoder #1: Software (synchronous)"}));
    EXPECT_EQ(sender.encoder.get(), software->transform());
}

TEST_F(EncoderChoice, ARejectedCandidateLeavesOnlyTheNextOnesTransform) {
    // First refuses its input type, which comes late: its rate control line is already logged by
    // then. A candidate that refuses its output type ends without that line.
    auto first = addEncoder({.friendlyName = L"First", .hardware = true, .inputType = MF_E_INVALIDMEDIATYPE});
    auto second = addEncoder({.friendlyName = L"Second", .hardware = true});
    ASSERT_TRUE(pick());
    EXPECT_EQ(lines,
              (Lines{"trying encoder #0", "  rate control: quality 85", "  First: input type rejected (0xc00d36b4)",
                     "trying encoder #1", "  rate control: quality 85", "using encoder #1: Second (synchronous)"}));
    EXPECT_EQ(sender.encoder.get(), second->transform());
    // A rejected candidate must not live on beside the chosen one; `released` shows that no
    // reference to it is left.
    EXPECT_TRUE(first->record().released);
    EXPECT_EQ(sender.encoderName, "Second");
    // The rejected candidate was let go; the chosen one's activation object
    // is kept beside the encoder until both are shut down together.
    EXPECT_EQ(second->transformRefs(), 2u);
    // Drops the encoder and its activation object together, the two references counted above.
    sender.releaseEncoder();
    EXPECT_TRUE(second->record().released);
}

TEST_F(EncoderChoice, MftIndexTriesOnlyThatEntry) {
    auto a = addEncoder({.friendlyName = L"A", .hardware = true});
    auto b = addEncoder({.friendlyName = L"B", .hardware = true});
    auto c = addEncoder({.friendlyName = L"C", .hardware = true});
    // The number counts from 0 and stays the candidate's own in the log: B is reported as #1
    // although it is the first one tried.
    sender.options.mft = 1;
    ASSERT_TRUE(pick());
    EXPECT_EQ(lines, (Lines{"trying encoder #1", "  rate control: quality 85", "using encoder #1: B (synchronous)"}));
    EXPECT_FALSE(a->record().activated);
    EXPECT_FALSE(c->record().activated);

    sim::mf::clearEncoders();
    sender.encoder.reset();
    auto only = addEncoder({.hardware = true});
    // The option is still 1, but a list of one holds #0 alone. The choice fails instead of falling
    // back to #0, which is not even activated.
    EXPECT_FALSE(pick());
    EXPECT_EQ(lines, (Lines{"no encoder #1 (there are 1)"}));
    EXPECT_FALSE(only->record().activated);
}

TEST_F(EncoderChoice, EveryCandidateFailingReturnsFalseWithTheirLinesOnly) {
    // A failed activation gives no reason of its own, so Dead leaves just its "trying" line, while
    // Picky's refused output type is spelled out.
    addEncoder({.friendlyName = L"Dead", .hardware = true, .activate = E_FAIL});
    addEncoder({.friendlyName = L"Picky", .hardware = true, .outputType = MF_E_INVALIDMEDIATYPE});
    EXPECT_FALSE(pick());
    EXPECT_EQ(lines, (Lines{"trying encoder #0", "trying encoder #1", "  Picky: output type rejected (0xc00d36b4)"}));
    EXPECT_FALSE(sender.encoder);
}

TEST_F(EncoderChoice, ARefusedDeviceManagerIsNotOfferedToLaterCandidates) {
    giveDeviceManager();
    sender.zeroCopy = true;
    // Refusing the device manager does not reject First: the sender drops to the readback path and
    // goes on configuring it. The refused input type is what passes it over.
    auto first = addEncoder(
        {.friendlyName = L"First", .hardware = true, .deviceManager = E_NOTIMPL, .inputType = MF_E_INVALIDMEDIATYPE});
    auto second = addEncoder({.friendlyName = L"Second", .hardware = true});
    ASSERT_TRUE(pick());
    EXPECT_EQ(lines,
              (Lines{"trying encoder #0", "  First: does not take GPU textures; using the readback path",
                     "  rate control: quality 85", "  First: input type rejected (0xc00d36b4)", "trying encoder #1",
                     "  rate control: quality 85", "using encoder #1: Second (synchronous)"}));
    // The switch to readback belongs to the sender and outlasts the candidate that caused it, so
    // Second is set up without being offered the manager.
    EXPECT_FALSE(sender.zeroCopy);
    for (MFT_MESSAGE_TYPE m : second->record().messages) EXPECT_NE(m, MFT_MESSAGE_SET_D3D_MANAGER);
}

// Both streaming messages are optional for a transform: "not implemented"
// keeps the candidate, any other failure passes it over.
TEST_F(EncoderChoice, OnlyAStreamingStartThatFailsOtherwiseThanNotImplementedRejects) {
    // E_NOTIMPL is tried on each message alone and on both together, then a real failure on each,
    // so neither message can be judged by the other's rule.
    struct Case {
        const char* what;
        HRESULT beginStreaming, startOfStream;
        const char* rejection;  // null: chosen
    } cases[] = {
        {"begin-streaming not implemented", E_NOTIMPL, S_OK, nullptr},
        {"start-of-stream not implemented", S_OK, E_NOTIMPL, nullptr},
        {"neither implemented", E_NOTIMPL, E_NOTIMPL, nullptr},
        {"begin-streaming failing", E_FAIL, S_OK, "  Hardware: cannot start streaming (0x80004005)"},
        {"start-of-stream failing", S_OK, E_INVALIDARG, "  Hardware: cannot start streaming (0x80070057)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::mf::clearEncoders();
        sender.encoder.reset();
        // A chosen encoder's activation object is kept beside the encoder, so both are dropped
        // between cases.
        sender.encoderActivate.reset();
        addEncoder({.friendlyName = L"Hardware",
                    .hardware = true,
                    .beginStreaming = c.beginStreaming,
                    .startOfStream = c.startOfStream});
        const bool chosen = pick();
        // A null rejection means the candidate is to be chosen, which makes the comparison the
        // expected result of pick.
        EXPECT_EQ(chosen, c.rejection == nullptr);
        if (c.rejection == nullptr) {
            EXPECT_EQ(lines.back(), "using encoder #0: Hardware (synchronous)");
        } else {
            EXPECT_EQ(lines.back(), c.rejection);
        }
    }
}

TEST_F(EncoderChoice, AsynchronousCandidatesAreShutDownBeforeTheyAreLetGo) {
    auto rejected =
        addEncoder({.friendlyName = L"Rejected", .hardware = true, .async = true, .inputType = MF_E_INVALIDMEDIATYPE});
    auto chosen = addEncoder({.friendlyName = L"Chosen", .hardware = true, .async = true});
    ASSERT_TRUE(pick());
    // Shutting down and releasing are recorded apart. An asynchronous transform needs the first
    // even when the second follows, so both are checked for the rejected one, and the chosen one
    // must still be running.
    EXPECT_TRUE(rejected->record().shutDown);
    EXPECT_TRUE(rejected->record().released);
    EXPECT_FALSE(chosen->record().shutDown);
    // Another holder keeps the chosen transform: it is shut down all the
    // same, and refuses what comes after.
    CP<IMFTransform> held;
    // attach adds no reference, so AddRef follows to pay for the one that `held` will release.
    held.attach(sender.encoder.get());
    held->AddRef();
    sender.releaseEncoder();
    EXPECT_TRUE(chosen->record().shutDown);
    // `held` still has its reference, so the transform is not destroyed; that it was shut down
    // therefore comes from an explicit call and not from its last release.
    EXPECT_FALSE(chosen->record().released);
    EXPECT_EQ(held->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0), MF_E_SHUTDOWN);
    EXPECT_FALSE(sender.encoder);
    // The event queue goes together with the encoder, or the sender could keep listening to a
    // transform that is shut down.
    EXPECT_FALSE(sender.encoderEvents);
}

TEST_F(EncoderChoice, AnAsynchronousEncoderIsReportedSo) {
    addEncoder({.friendlyName = L"Async", .hardware = true, .async = true});
    ASSERT_TRUE(pick());
    EXPECT_EQ(lines.back(), "using encoder #0: Async (asynchronous)");
    // The flag and the event queue belong together: a sender that takes the encoder as
    // asynchronous needs the queue to learn when to feed it.
    EXPECT_TRUE(sender.encoderAsync);
    EXPECT_TRUE(sender.encoderEvents);
}

// Two GPUs, each with its hardware encoder, and the monitor on the second:
// the first candidate is the capture adapter's encoder, which shares its
// device, where MFTEnum2 exists; without it the system's order stands, and
// so it does when the capture adapter has no encoder of its own.
TEST_F(EncoderChoice, TheCaptureAdaptersEncoderComesFirstWhereMfTEnum2Exists) {
    sim::Display display;
    // The other adapter and its encoder are added first, so the plain system order would choose
    // that one, and the capturing GPU's encoder can come first only by being preferred.
    const LUID other = display.adapter(L"Other GPU", 0x1002).luid;
    auto& capturing = display.adapter(L"Capturing GPU", 0x8086);
    capturing.output(L"DISPLAY1", {0, 0, 1280, 720});
    addEncoder({.friendlyName = L"Other GPU's H.264", .hardware = true, .adapter = other});
    addEncoder({.friendlyName = L"Capturing GPU's H.264", .hardware = true, .adapter = capturing.luid});
    // The output named here belongs to the second adapter, which makes that one the capture
    // adapter.
    sender.options.device = L"DISPLAY1";
    // With the number fixed at 0, the chosen line tells directly which encoder was put first.
    sender.options.mft = 0;
    {
        StderrCapture capture;
        // Run once for all cases; the adapter it finds stays with the sender while the encoders
        // and faults change.
        ASSERT_TRUE(sender.initCapture());
    }
    struct Case {
        const char* missing;
        bool captureAdapterHasOne;
        const char* chosen;
    } cases[] = {
        {nullptr, true, "using encoder #0: Capturing GPU's H.264 (synchronous)"},
        {"GetProcAddress:MFTEnum2", true, "using encoder #0: Other GPU's H.264 (synchronous)"},
        {nullptr, false, "using encoder #0: Other GPU's H.264 (synchronous)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        // The missing entry point of the second case is a standing fault and would otherwise carry
        // over into the third.
        platform::faults::clear();
        if (!c.captureAdapterHasOne) {
            sim::mf::clearEncoders();
            addEncoder({.friendlyName = L"Other GPU's H.264", .hardware = true, .adapter = other});
        }
        if (c.missing != nullptr) platform::faults::failAlways(c.missing, 1);
        // Loaded again for each case, so that the entry point is looked up under that case's
        // fault; the next check makes sure the pointer is null exactly where it should be.
        ASSERT_TRUE(loadMediaFoundation());
        EXPECT_EQ(mediaFoundation().enum2 == nullptr, c.missing != nullptr);
        sender.encoder.reset();
        ASSERT_TRUE(pick());
        EXPECT_EQ(lines.back(), c.chosen);
    }
}

// Two GPUs with an encoder each, and software encoders: every encoder is a
// candidate, each once, the capture adapter's first, so that `--mft N` and
// the launcher's next-encoder fall-back reach the other GPU's encoder too.
TEST_F(EncoderChoice, EveryEncoderStaysACandidateWithTheCaptureAdaptersFirst) {
    sim::Display display;
    const LUID other = display.adapter(L"Other GPU", 0x1002).luid;
    auto& capturing = display.adapter(L"Capturing GPU", 0x8086);
    capturing.output(L"DISPLAY1", {0, 0, 1280, 720});
    // Added in the order other GPU, capturing GPU, software, which differs from the numbering
    // expected below: the capture adapter's encoder moves to #0, the other GPU's becomes #1 and
    // the software one #2.
    auto otherEncoder = addEncoder({.friendlyName = L"Other GPU's H.264", .hardware = true, .adapter = other});
    auto ownEncoder =
        addEncoder({.friendlyName = L"Capturing GPU's H.264", .hardware = true, .adapter = capturing.luid});
    auto software = addEncoder({.friendlyName = L"Software H.264"});
    sender.options.device = L"DISPLAY1";
    sender.options.software = true;
    {
        StderrCapture capture;
        ASSERT_TRUE(sender.initCapture());
    }
    ASSERT_TRUE(loadMediaFoundation());
    ASSERT_NE(mediaFoundation().enum2, nullptr);
    struct Case {
        int mft;
        const char* chosen;
    } cases[] = {
        {0, "using encoder #0: Capturing GPU's H.264 (synchronous)"},
        {1, "using encoder #1: Other GPU's H.264 (synchronous)"},
        {2, "using encoder #2: Software H.264 (synchronous)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        sender.options.mft = c.mft;
        // Lets go of the previous case's encoder and its activation object, so that the next
        // number starts from a sender without one.
        sender.releaseEncoder();
        ASSERT_TRUE(pick());
        EXPECT_EQ(lines.back(), c.chosen);
    }
    // No encoder comes twice: a fourth is not there.
    sender.options.mft = 3;
    sender.releaseEncoder();
    // An encoder found both through the capture adapter and through the general search would turn
    // up a second time and make #3 exist. The choice must fail instead.
    EXPECT_FALSE(pick());

    // With every candidate tried, a failing capture adapter's encoder is
    // followed by the other GPU's.
    ownEncoder->script().outputType = MF_E_INVALIDMEDIATYPE;
    // -1 lifts the restriction to one number, so a refusal leads on to the next candidate: #0 now
    // refuses its output type and #1 is taken.
    sender.options.mft = -1;
    sender.releaseEncoder();
    ASSERT_TRUE(pick());
    EXPECT_EQ(lines.back(), "using encoder #1: Other GPU's H.264 (synchronous)");
}

}  // namespace
