// A simulated desktop for tests: adapters and outputs of any number, names,
// vendors and places, and for each output a script that its duplications
// play, one step per AcquireNextFrame. While a `sim::Display` exists,
// CreateDXGIFactory1 hands out its adapters instead of the X server's.
//
//     sim::Display display;
//     auto& gpu = display.adapter(L"Simulated GPU", 0x10DE);
//     auto& left = gpu.output(L"DISPLAY1", {0, 0, 1920, 1080});
//     left.refuseDuplication(4, E_ACCESSDENIED);      // a secure desktop for a second
//     left.desktopImage(0xFF204060).timeout().pointerUpdate().lostCapture();
//
// Then the system's own operation runs (initCapture, the streaming loop)
// and the test checks its log lines and members. Steps are shared by all
// duplications of the output: after a lost capture the next duplication
// goes on with the next step. With the script played out, every further
// call times out. A time-out sleeps its time through Sleep, so with the
// test clock installed it only moves the clock.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dxgi_backend.h"

namespace sim {

struct OutputState;

class Output {
public:
    // The size the duplication reports; the desktop rectangle's size unless
    // set (an odd mode, a rotated one, a scaled desktop).
    Output& mode(int width, int height);
    // A monitor turned as Windows reports one: the desktop rectangle is the
    // turned desktop, the duplication's mode and its frames keep the
    // monitor's own landscape orientation (sides swapped for a quarter
    // turn), and both descriptions name the rotation.
    Output& rotation(DXGI_MODE_ROTATION rotation);
    // The next `times` DuplicateOutput calls fail with `status`.
    Output& refuseDuplication(int times, HRESULT status);
    // `watch` runs at the start of every DuplicateOutput call, with the
    // number of the call (a stop that comes while capture is restarted).
    Output& onDuplicate(std::function<void(int)> watch);
    // An output that does not answer to IDXGIOutput1.
    Output& withoutOutput1();

    // Script steps, played in order by AcquireNextFrame:
    // a new desktop image, every pixel `bgra` (0xAARRGGBB);
    Output& desktopImage(std::uint32_t bgra);
    // a new desktop image of the mode's size, row by row;
    Output& desktopImage(std::vector<std::uint32_t> pixels);
    // a new desktop image as the user sees it (the desktop rectangle's
    // size, row by row), handed out turned as the rotation says;
    Output& uprightImage(std::vector<std::uint32_t> pixels);
    // only the pointer moved or changed shape;
    Output& pointerUpdate();
    // a new image and a pointer update in one frame;
    Output& desktopAndPointer(std::uint32_t bgra);
    // nothing changed within the caller's time-out;
    Output& timeout();
    // the capture is lost (lock screen, secure desktop): DXGI_ERROR_ACCESS_LOST
    // from then on for this duplication;
    Output& lostCapture();
    // the monitor takes a new mode: the duplication is lost, and the desktop
    // rectangle (same top-left corner) and later duplications have the new size;
    Output& newMode(int width, int height);
    // the monitor moves to `rect` without a mode change;
    Output& moveTo(RECT rect);
    // the monitor is unplugged (a dock taken away) for `milliseconds` of the
    // performance counter: the duplication is lost, outputs listed before
    // stay dead, and factories made meanwhile do not list it; IsCurrent of
    // a factory made before either change says FALSE;
    Output& unplug(int milliseconds);
    // the test's own `action` runs (a tablet that leaves, a device that is
    // removed), then the call times out.
    Output& action(std::function<void()> action);

    // What happened so far.
    int duplicateCalls() const;
    int acquireCalls() const;
    int liveDuplications() const;
    std::size_t stepsLeft() const;

    std::shared_ptr<OutputState> state;
};

class Adapter {
public:
    Output& output(const std::wstring& name, RECT desktop);

    std::wstring description;
    UINT vendorId = 0;
    // Numbered from {1, 0} in the order the adapters are made.
    LUID luid{};
    std::deque<Output> outputs;  // deque: references stay valid as outputs are added
};

class Display final : public platform::dxgi::FactoryBackend {
public:
    Display();
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    Adapter& adapter(const std::wstring& description, UINT vendorId);

    HRESULT createFactory(REFIID riid, void** factory) override;

private:
    std::deque<Adapter> adapters_;
};

}  // namespace sim
