// The one object of the program: it owns every device, texture, view,
// encoder, buffer and socket, and its methods are the program's operations.
// Members are public so that tests can arrange and inspect the state.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "app/com_ptr.h"
#include "app/options.h"
#include "capture/turned_pointer.h"
#include "convert/ring_size.h"
#include "encode/encoder_wake.h"
#include "encode/ring_release.h"
#include "encode/nvenc.h"
#include "input/tablet_input.h"
#include "link/listener.h"
#include "link/tablet_protocol.h"
#include "link/picture_unit.h"
#include "platform/d3d11.h"
#include "platform/dxgi.h"
#include "platform/mfobjects.h"
#include "platform/winsock.h"
#include "web/web_stream.h"

class Sender {
public:
    Sender();
    ~Sender();
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;

    int run();
    bool peerGone();
    bool sendPicture(const unsigned char* data, unsigned long size);
    bool initCapture();
    // Makes d3dDevice and d3dContext on `adapter`, letting go of the old
    // ones (and of a duplication made on them) first.
    bool createDevice(IDXGIAdapter1* adapter);
    // True (with its line logged once, and deviceLost set) when `hr` says
    // the graphics device was removed or reset.
    bool deviceRemoved(HRESULT hr);
    bool resizeCapture(bool& changed);
    void drawCursor();
    bool initConvert();
    bool pickEncoder();
    bool configureEncoder(IMFActivate* activate);
    // Makes one picture of the desktop and hands it to the encoder (NVENC
    // sends it at once; a synchronous encoder's output is sent as it comes).
    // False only when sending failed: the tablet's connection is gone. A
    // picture lost on the way (a failed conversion, a refused input, a
    // removed device) still returns true, with encoderFailed or deviceLost
    // set where the connection cannot go on; the caller looks at those.
    bool encodeFrame();
    bool drain();
    void pump();
    // Shuts the Media Foundation encoder down in the documented order and
    // lets go of it.
    void releaseEncoder();

    // Settings.
    Options options;
    // Tablet link: the port, held on both loopback addresses until the
    // Sender goes, and the admitted connection.
    TabletPort tabletPort;
    SOCKET peerSocket = INVALID_SOCKET;
    // The protocol over the connection (the page's WebSocket), or none for
    // the raw link.
    TabletProtocol* tabletProtocol = nullptr;
    // The page's requests and WebSocket, with --web.
    WebStream webStream;
    // The page's pointer on the desktop, with --input.
    TabletInput tabletInput;
    // Desktop capture.
    CP<ID3D11Device> d3dDevice;
    CP<ID3D11DeviceContext> d3dContext;
    CP<IDXGIOutputDuplication> duplication;
    CP<IDXGIOutput1> dxgiOutput;
    // The factory dxgiOutput was found through, or a newer one: while it
    // is current, the monitor is where it was.
    CP<IDXGIFactory1> dxgiFactory;
    // The graphics device has gone; the connection ends.
    bool deviceLost = false;
    RECT desktopRect{0, 0, 0, 0};
    int pictureWidth = 0;
    int pictureHeight = 0;
    // The desktop textures' size: the duplication's frames, in the
    // monitor's own orientation, which desktopRotation turns upright.
    int desktopWidth = 0;
    int desktopHeight = 0;
    DXGI_MODE_ROTATION desktopRotation = DXGI_MODE_ROTATION_IDENTITY;
    bool streamRotated = false;  // the video processor was told to turn
    // The video processor honours stream rotation (its driver reports the
    // cap); without it a turned monitor is shown as it sends its frames.
    bool processorTurns = false;
    bool unturnedWarned = false;
    CP<ID3D11Texture2D> desktopTexture;
    CP<ID3D11Texture2D> composeTexture;
    // The pointer shape drawCursor last asked the hot spot of: GetIconInfo
    // makes two bitmaps each time, too costly for every picture, so the hot
    // spot is asked for once per shape.
    struct PointerShape {
        HCURSOR cursor = nullptr;
        int hotX = 0;
        int hotY = 0;
        // On a rotated monitor, the shape turned for the frame.
        TurnedPointer turned;
    };
    PointerShape pointerShape;
    // Colour conversion.
    CP<ID3D11Texture2D> nv12Texture;
    CP<ID3D11Texture2D> stagingTexture;
    CP<ID3D11Texture2D> ringTextures[kRingSize];
    CP<ID3D11VideoProcessorOutputView> ringViews[kRingSize];
    int ringNext = 0;
    // Which ring textures a Media Foundation encoder still holds.
    RingRelease ringRelease;
    // Whether ring texture ringNext may be written: the encoder has let go
    // of it (or, where that cannot be told, its picture has come out).
    bool ringFree() const;
    CP<IMFDXGIDeviceManager> deviceManager;
    std::uint32_t resetToken = 0;
    bool zeroCopy = false;
    std::uint32_t vendorId = 0;
    // The capture adapter's LUID, whose hardware encoders share its device.
    LUID adapterLuid{};
    // Video encoding.
    int nvencFailures = 0;
    // Media Foundation inputs refused in a row (not counting "not now").
    int inputFailures = 0;
    // Announced outputs of an asynchronous encoder that failed, in a row.
    int outputFailures = 0;
    bool encoderFailed = false;
    NvEnc nvenc;
    bool nvencActive = false;
    std::vector<unsigned char> nvencOutput;
    CP<ID3D11VideoDevice> videoDevice;
    CP<ID3D11VideoContext> videoContext;
    CP<ID3D11VideoProcessorEnumerator> vpEnumerator;
    CP<ID3D11VideoProcessor> videoProcessor;
    CP<ID3D11VideoProcessorInputView> vpInputView;
    CP<ID3D11VideoProcessorOutputView> vpOutputView;
    EncoderWake encoderWake;
    // The chosen candidate's activation object, shut down with the encoder.
    CP<IMFActivate> encoderActivate;
    CP<IMFTransform> encoder;
    CP<IMFMediaEventGenerator> encoderEvents;
    bool encoderAsync = false;
    bool encoderProvidesSamples = false;
    std::uint32_t outputBufferSize = 0;
    int inputCredits = 0;
    int inFlight = 0;
    // The last encodeFrame's picture was passed over with "not now": it is
    // still to be sent when the encoder next takes one.
    bool pictureRefused = false;
    std::vector<unsigned char> sequenceHeader;
    std::string encoderName;
    std::int64_t sampleTimeBase = 0;
    // The sample time of the latest output, to notice an encoder that
    // hands its pictures out in another order than they went in.
    bool outputTimeSeen = false;
    std::int64_t lastOutputTime = 0;
    bool reorderNoticed = false;
    // Statistics window.
    std::uint64_t statPictures = 0;
    std::uint64_t statBytes = 0;
    double statPrepareMsTotal = 0;
    double statPrepareMsMax = 0;
    double statLatencyMsTotal = 0;
    double statLatencyMsMax = 0;
    std::uint64_t statLatencyCount = 0;
    std::uint64_t statWaitedForEncoder = 0;
    std::uint64_t statScreenUpdates = 0;
    std::uint64_t statPointerUpdates = 0;
    int maxInputSlots = 0;
    double nvCopyConvertMsTotal = 0;
    double nvEncodeMsTotal = 0;
    double nvProbeMsTotal = 0;
    std::uint64_t nvFrames = 0;
    // Latency, pacing and link.
    std::deque<std::int64_t> inputTimes;
    // The desktop-update time of each picture inside the encoder, in the
    // order of inputTimes: a picture that comes out later is stamped with
    // its own update, not with whatever update came meanwhile.
    std::deque<std::int64_t> captureTimes;
    // The capture time sendPicture writes; 0 stands for lastUpdateTime, as
    // for a picture encoded while the caller waits.
    std::int64_t sendingCaptureTime = 0;
    std::int64_t lastUpdateTime = 0;
    int statWindowStartMs = 0;
    std::uint64_t linkSendUsTotal = 0;
    std::uint64_t linkSendCount = 0;

    // Helpers of the operations above, private in spirit.
    // The streaming loop that follows admission; returns the exit code.
    int stream();
    // The buffer sendPicture assembles each picture's unit in, kept between
    // pictures.
    PictureUnit pictureUnit;
};
