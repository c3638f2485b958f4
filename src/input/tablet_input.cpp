#include "input/tablet_input.h"

#include <string>

#include "app/log.h"
#include "app/sender.h"

namespace {

input::CaptureGeometry geometryOf(const Sender& s) {
    return input::CaptureGeometry{s.pictureWidth,  s.pictureHeight,   s.desktopRect,   s.desktopWidth,
                                  s.desktopHeight, s.desktopRotation, s.processorTurns};
}

}  // namespace

void startTabletInput(Sender& sender) {
    TabletInput& in = sender.tabletInput;
    if (!sender.options.input || in.tried) return;
    in.tried = true;
    std::string reason;
    in.injector = openPointerInjector(reason);
    if (!in.injector) {
        logf("input from the tablet is off: %s", escapeControls(reason.c_str()).c_str());
        return;
    }
    in.pointer = std::make_unique<input::TabletPointer>(*in.injector);
    logf("input from the tablet is on");
}

void takeTabletMessage(Sender& sender, const unsigned char* data, std::size_t size) {
    input::TabletPointer* pointer = sender.tabletInput.pointer.get();
    if (pointer == nullptr) return;
    // The capture may have changed size or turned since the last message.
    pointer->setGeometry(geometryOf(sender));
    pointer->take(data, size, nowMs());
}

void tickTabletInput(Sender& sender) {
    input::TabletPointer* pointer = sender.tabletInput.pointer.get();
    if (pointer == nullptr) return;
    const std::int64_t due = pointer->deadlineMs();
    const std::int64_t now = nowMs();
    if (due < 0 || now < due) return;
    pointer->setGeometry(geometryOf(sender));
    pointer->tick(now);
}
