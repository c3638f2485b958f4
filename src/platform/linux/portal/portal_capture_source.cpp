#include "platform/linux/portal/portal_capture_source.h"

#include <unistd.h>

#include <cstdio>

#include "platform/linux/d3d/wide_name.h"
#include "platform/linux/portal/dxgi_portal_duplication.h"
#include "platform/linux/portal/dxgi_portal_output.h"
#include "platform/linux/portal/restore_token.h"
#include "platform/linux/wayland/wl_connection.h"
#include "platform/virtual_monitor.h"

namespace platform::portal {

namespace {

// How long one duplication waits for the portal to answer a new start: a
// token it honours answers at once; a dialog is waited for over many
// attempts, between which the caller looks after the tablet.
constexpr int kDuplicateWaitMs = 1000;

}  // namespace

PortalSource::~PortalSource() {
    if (pipeWireFd_ >= 0) close(pipeWireFd_);
}

void PortalSource::report(const std::string& failure) {
    // Restarts are tried every quarter second while a capture is lost; the
    // reason is worth one line, not one per attempt.
    if (failure == lastFailure_) return;
    lastFailure_ = failure;
    std::fprintf(stderr, "%s\n", failure.c_str());
    std::fflush(stderr);
}

Session::Progress PortalSource::ensureSession(int waitMs) {
    if (starting_ != nullptr) {
        std::string failure;
        Session::Progress progress = starting_->awaitStart(waitMs, failure);
        return adopt(std::move(starting_), progress, failure, waitMs);
    }
    if (session_ != nullptr && !session_->readBusAndSeeClosed()) return Session::Progress::started;
    session_.reset();
    if (pipeWireFd_ >= 0) close(pipeWireFd_);
    pipeWireFd_ = -1;
    if (!pipeWireReachable()) {
        report("PipeWire cannot be reached");
        return Session::Progress::failed;
    }
    auto session = std::make_shared<Session>();
    std::string failure;
    std::string ignored;
    std::string token = loadRestoreToken(ignored);
    if (!ignored.empty()) report(ignored);
    if (!token.empty() && !restoreTokenFormed(token)) {
        // Put on the bus as it is, it would be refused on every start (and
        // bytes that are not UTF-8 could not even be sent).
        report("the kept screen-sharing permission in " + restoreTokenPath() +
               " is not a token; it is dropped and the dialog is shown");
        forgetRestoreToken();
        token.clear();
    }
    Session::Progress progress = session->start(token, waitMs, failure);
    return adopt(std::move(session), progress, failure, waitMs);
}

Session::Progress PortalSource::adopt(std::shared_ptr<Session> session, Session::Progress progress,
                                      const std::string& failure, int waitMs) {
    if (progress == Session::Progress::waiting) {
        starting_ = std::move(session);
        return progress;
    }
    if (progress == Session::Progress::failed && session->refusedToken()) {
        // A token the portal does not take would fail every start until
        // removed; asked again without it, the person answers the dialog
        // and a new token is kept. Only once: a start without a token
        // cannot be refused for it.
        report("the desktop portal refused the kept screen-sharing permission (" + failure +
               "); it is dropped and the dialog is shown");
        forgetRestoreToken();
        auto again = std::make_shared<Session>();
        std::string failedAgain;
        Session::Progress retried = again->start("", waitMs, failedAgain);
        return adopt(std::move(again), retried, failedAgain, waitMs);
    }
    if (progress == Session::Progress::failed) {
        report(failure);
        return progress;
    }
    // The portal hands out a new token with every start; the old one is spent.
    const std::string& token = session->restoreToken();
    if (!token.empty() && !saveRestoreToken(token))
        report("cannot keep the screen-sharing permission in " + restoreTokenPath() +
               "; the dialog will be shown again next time");
    // The portal opens PipeWire for us; if it cannot, nothing can be shown.
    pipeWireFd_ = session->openPipeWire();
    if (pipeWireFd_ < 0) {
        report("PipeWire cannot be reached through the desktop portal");
        return Session::Progress::failed;
    }
    session_ = std::move(session);
    lastFailure_.clear();
    return Session::Progress::started;
}

bool PortalSource::addVirtualMonitor(int width, int height, VirtualMonitor& made, std::string& reason) {
    if (!pipeWireReachable()) {
        reason = "PipeWire cannot be reached";
        return false;
    }
    auto monitor = std::make_shared<MutterVirtualMonitor>();
    if (!monitor->start(reason)) {
        reason = "the compositor " + wl::compositorName() + ": " + reason;
        return false;
    }
    // mutter places the monitor itself once the stream is consumed; the
    // pointer comes relative to it, so its own corner is the origin.
    virtualStream_ = Stream{monitor->node(), 0, 0, width, height};
    virtual_ = std::move(monitor);
    // mutter gives every session a monitor of its own, and this process
    // sees only its own: the first name is this one's.
    made.name = virtualMonitorName(1);
    return true;
}

void PortalSource::removeVirtualMonitor() {
    if (virtual_ != nullptr) virtual_->stop();
    virtual_.reset();
}

std::unique_ptr<PointerInjector> PortalSource::pointerInjector(std::string& reason) {
    if (virtual_ != nullptr) return virtual_->pointerInjector(reason);
    reason =
        "the desktop portal's shared monitor takes no pointer input from the program (that would need the "
        "portal's remote-desktop dialog answered again); on GNOME, --virtual takes it";
    return nullptr;
}

bool PortalSource::outputs(std::wstring& adapterDescription, UINT& vendorId, std::vector<IDXGIOutput1*>& out) {
    if (virtual_ != nullptr) {
        adapterDescription = L"mutter screen cast on Wayland compositor " + dxgi::wideName(wl::compositorName());
        vendorId = 0;
        out.push_back(new dxgi::PortalOutput(*this, 0, virtualStream_, virtualMonitorName(1)));
        return true;
    }
    // Asked for once, at start-up and before any tablet is served: the
    // person at the dialog is given all the time the portal allows.
    Session::Progress progress = ensureSession(Session::kDialogMs);
    while (progress == Session::Progress::waiting) progress = ensureSession(Session::kDialogMs);
    if (progress != Session::Progress::started) return false;
    adapterDescription = L"desktop portal on Wayland compositor " + dxgi::wideName(wl::compositorName());
    vendorId = 0;
    const std::vector<Stream>& streams = session_->streams();
    for (std::size_t i = 0; i < streams.size(); ++i)
        out.push_back(new dxgi::PortalOutput(*this, i, streams[i], dxgi::portalOutputName(i)));
    return true;
}

bool PortalSource::stream(std::size_t index, Stream& out) {
    if (virtual_ != nullptr) {
        if (index != 0 || virtual_->readBusAndSeeClosed()) return false;
        out = virtualStream_;
        return true;
    }
    if (session_ == nullptr || index >= session_->streams().size()) return false;
    out = session_->streams()[index];
    return true;
}

HRESULT PortalSource::duplicate(std::size_t index, IDXGIOutputDuplication** out) {
    if (virtual_ != nullptr) {
        if (index != 0 || virtual_->readBusAndSeeClosed()) return DXGI_ERROR_NOT_CURRENTLY_AVAILABLE;
        origin_ = POINT{0, 0};
        pointer_ = PointerState{};
        // Straight to the user's PipeWire daemon: mutter's own service hands
        // out no descriptor.
        return dxgi::PortalDuplication::create(virtual_, -1, virtualStream_.node, pointer_, false, out,
                                               virtualStream_.width, virtualStream_.height);
    }
    if (ensureSession(kDuplicateWaitMs) != Session::Progress::started) return DXGI_ERROR_NOT_CURRENTLY_AVAILABLE;
    if (index >= session_->streams().size()) return DXGI_ERROR_NOT_CURRENTLY_AVAILABLE;
    int fd = pipeWireFd_ >= 0 ? pipeWireFd_ : session_->openPipeWire();
    pipeWireFd_ = -1;
    if (fd < 0) return DXGI_ERROR_NOT_CURRENTLY_AVAILABLE;
    const Stream& s = session_->streams()[index];
    origin_ = POINT{s.x, s.y};
    pointer_ = PointerState{};
    return dxgi::PortalDuplication::create(session_, fd, s.node, pointer_, session_->pointerAsMetadata(), out);
}

bool PortalSource::current(POINT& position, bool& showing, std::uint32_t& serial) {
    // With the pointer drawn into the frames by the compositor, there is
    // nothing to draw again.
    bool drawn = virtual_ == nullptr && session_ != nullptr && session_->pointerAsMetadata() && pointer_.known;
    position = POINT{origin_.x + pointer_.x, origin_.y + pointer_.y};
    showing = drawn && pointer_.visible && pointer_.image.serial != 0;
    serial = pointer_.image.serial != 0 ? pointer_.image.serial : 1;
    return true;
}

bool PortalSource::image(std::uint32_t serial, cursor::Image& out) {
    if (pointer_.image.serial == 0 || pointer_.image.serial != serial) return false;
    out = pointer_.image;
    return true;
}

}  // namespace platform::portal
