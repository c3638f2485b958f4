// Drives the layer's encoder transforms as the program does: configuration
// by the program's own code, pictures in memory or surface buffers, output
// taken synchronously or through events.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/com_ptr.h"
#include "platform/mfobjects.h"

struct EncoderOptions {
    UINT32 width = 320;
    UINT32 height = 192;
    UINT32 fps = 60;
    UINT32 bitrate = 25000;  // kbit/s
    UINT32 maxrate = 40000;
    UINT32 quality = 85;
    UINT32 gop = 240;
    int speed = -1;
    bool vbr = false;
    // The program always asks for low latency; false turns it off again
    // afterwards, for the tests of an encoder without it.
    bool lowLatency = true;
};

struct EncoderUnderTest {
    CP<IMFTransform> transform;
    CP<IMFMediaEventGenerator> events;
    bool async = false;
    bool providesSamples = false;
    DWORD outputBufferSize = 0;
    std::vector<std::uint8_t> sequenceHeader;
    int inputCredits = 0;  // asynchronous: input requests seen and not yet answered
};

// Configures `transform` through the program's own Sender::configureEncoder
// with these options and picture size (on the zero-copy path when `manager`
// is given) and hands the configured encoder over in `out`. E_FAIL when the
// program passed the encoder over, E_NOINTERFACE when it refused the device
// manager; the lines the program wrote go to `log`.
HRESULT configureLikeTheProgram(IMFTransform* transform, const EncoderOptions& options, IMFDXGIDeviceManager* manager,
                                EncoderUnderTest& out, std::string* log);

// A desktop-like NV12 picture (w*h*3/2 bytes): a light background, rows of
// small dark "glyphs", a coloured title bar, and a window that moves with
// `frame` so that successive pictures differ.
std::vector<std::uint8_t> desktopPicture(UINT32 width, UINT32 height, int frame);

// Hands one picture to the encoder in a new sample; `surface` puts it in a
// texture of the layer behind a DXGI-surface buffer, otherwise in a memory
// buffer. Sample time as the program computes it from `index`. With
// `submitted` the caller keeps a reference to the sample.
HRESULT submitPicture(EncoderUnderTest& encoder, const std::vector<std::uint8_t>& nv12, UINT32 width, UINT32 height,
                      bool surface, int index, UINT32 fps, CP<IMFSample>* submitted = nullptr);

// One encoded picture from ProcessOutput (empty when nothing was ready),
// with the program's own output sample unless the encoder provides them.
HRESULT takeOutput(EncoderUnderTest& encoder, std::vector<std::uint8_t>& bytes, LONGLONG* time = nullptr);

// Asynchronous encoders: handles queued events until `wantOutputs` outputs
// were taken or, with 0, until an input request is at hand; waits at most
// five seconds. Outputs are appended to `pictures`.
bool pumpEvents(EncoderUnderTest& encoder, std::size_t wantOutputs, std::vector<std::vector<std::uint8_t>>& pictures);

// The picture as the tablet receives it: the parameter sets in front of an
// IDR picture that lacks them.
std::vector<std::uint8_t> withParameterSets(const EncoderUnderTest& encoder, const std::vector<std::uint8_t>& bytes);

// Peak signal-to-noise ratio of two planes, in dB (99 when identical).
double psnr(const std::uint8_t* a, const std::uint8_t* b, std::size_t size);
