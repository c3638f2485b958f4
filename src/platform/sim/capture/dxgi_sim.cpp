/*
 * Backs DXGI with scripted monitors while a Display exists. A test's Output and the COM objects
 * made for it (SimOutput, SimDuplication) share one OutputState per monitor: the script calls
 * append steps to its queue, and AcquireNextFrame takes them from the front, turning each into a
 * frame, a timeout or a lost capture. Settings such as mode, rotation and refusals act at once
 * instead of waiting in the queue. A factory is a snapshot of the monitors listed when it was
 * made, so a caller needs a new factory after an unplug and a new duplication after a lost
 * capture.
 */
#include "platform/sim/capture/dxgi_sim.h"

#include "platform/d3d11.h"
#include "platform/faults.h"
#include "platform/kernel.h"
#include "platform/linux/d3d/device_adapter.h"
#include "platform/linux/d3d/dxgi_tree.h"
#include "platform/linux/d3d/texture.h"

namespace sim {

namespace {

// Adapters are numbered from {1, 0} in the order they are made.
constexpr LUID kFirstAdapter{1, 0};

// Image, Pointer and ImageAndPointer hand out a frame; Timeout, Move and Action end in a timeout;
// Lost, NewMode and Unplug end the duplication that plays them.
enum class StepKind { Image, Pointer, ImageAndPointer, Timeout, Lost, NewMode, Move, Action, Unplug };

struct Step {
    StepKind kind = StepKind::Timeout;
    std::uint32_t fill = 0;
    std::vector<std::uint32_t> pixels;  // empty: every pixel `fill`
    RECT rect{};                        // NewMode (size only) and Move
    int milliseconds = 0;               // Unplug
    std::function<void()> action;       // Action
    bool upright = false;               // `pixels` as the desktop shows them
};

}  // namespace

// Held through shared_ptr by the script's Output, the listed outputs, their duplications and a
// factory's staleness check, so it outlives whichever of them goes first. A change made through
// one of them is seen by the others on their next call.
struct OutputState {
    std::wstring name;
    LUID adapter{};  // the adapter the monitor is listed under
    RECT rect{};
    int modeWidth = 0;  // 0: the rectangle's size
    int modeHeight = 0;
    // Counts down, one for each DuplicateOutput call that passes the checks before it; at 0
    // duplication succeeds again.
    int refusals = 0;
    HRESULT refusalStatus = S_OK;
    bool hasOutput1 = true;
    DXGI_MODE_ROTATION rotation = DXGI_MODE_ROTATION_IDENTITY;
    std::deque<Step> steps;
    std::function<void(int)> duplicateWatch;
    int duplicateCalls = 0;
    int acquireCalls = 0;
    int liveDuplications = 0;
    // An unplugged monitor, in performance-counter ticks: gone from
    // `goneFrom` until `goneUntil`.
    LONGLONG goneFrom = -1;
    LONGLONG goneUntil = -1;

    // How often the monitor went or came by `now`; an output object made
    // before the latest of these stands for a monitor that is not there.
    int changes(LONGLONG now) const {
        // With a monitor gone from tick 1000 until 1500 this gives 0 at 900, 1 at 1200 and 2 from
        // 1500 on. An output made at 900 therefore no longer matches at 1500, although the monitor
        // is listed again.
        return (goneFrom >= 0 && now >= goneFrom ? 1 : 0) + (goneUntil >= 0 && now >= goneUntil ? 1 : 0);
    }
    // The end is exclusive: at `goneUntil` itself the monitor is back, in step with changes().
    bool listed(LONGLONG now) const { return !(goneFrom >= 0 && now >= goneFrom && now < goneUntil); }

    bool sideways() const {
        return rotation == DXGI_MODE_ROTATION_ROTATE90 || rotation == DXGI_MODE_ROTATION_ROTATE270;
    }
    int width() const {
        // The frame is unrotated while the rectangle is as the desktop shows it, so a quarter turn
        // swaps the sides: a rectangle 1080 wide and 1920 high, rotated by 90 degrees, has frames
        // of 1920x1080. An explicit mode is taken as given, without a swap.
        return modeWidth != 0 ? modeWidth : sideways() ? rect.bottom - rect.top : rect.right - rect.left;
    }
    int height() const {
        return modeHeight != 0 ? modeHeight : sideways() ? rect.right - rect.left : rect.bottom - rect.top;
    }
};

namespace {

LONGLONG performanceCounter() {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    // Never 0, because a zero LastPresentTime or LastMouseUpdateTime in the frame info means that
    // nothing of that kind was updated.
    return now.QuadPart != 0 ? now.QuadPart : 1;
}

class SimDuplication final : public platform::ComObject<IDXGIOutputDuplication> {
public:
    // Takes over the caller's reference to `frame` and releases it in the destructor. The size is
    // fixed here, matching the texture; a later change of the monitor's size does not reach this
    // duplication.
    SimDuplication(std::shared_ptr<OutputState> state, platform::d3d::Texture* frame)
        : state_(std::move(state)), frame_(frame), width_(state_->width()), height_(state_->height()) {
        ++state_->liveDuplications;
    }

    void GetDesc(DXGI_OUTDUPL_DESC* desc) override {
        if (desc == nullptr) return;
        *desc = DXGI_OUTDUPL_DESC{};
        desc->ModeDesc.Width = static_cast<UINT>(width_);
        desc->ModeDesc.Height = static_cast<UINT>(height_);
        desc->ModeDesc.RefreshRate = DXGI_RATIONAL{60, 1};
        desc->ModeDesc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
        desc->Rotation = state_->rotation;
    }

    // Plays at most one step per call. The checks come before the queue is touched, so an injected
    // fault, a frame still held or a capture already lost leaves the script where it was for the
    // next call or the next duplication.
    HRESULT AcquireNextFrame(UINT timeoutMs, DXGI_OUTDUPL_FRAME_INFO* info, IDXGIResource** resource) override {
        if (info != nullptr) *info = DXGI_OUTDUPL_FRAME_INFO{};
        if (resource != nullptr) *resource = nullptr;
        if (info == nullptr || resource == nullptr) return E_INVALIDARG;
        // Counts calls that then fail or time out too, but not those with a null argument.
        ++state_->acquireCalls;
        if (HRESULT hr = platform::faults::hit("IDXGIOutputDuplication::AcquireNextFrame")) return hr;
        if (holding_) return DXGI_ERROR_INVALID_CALL;
        if (lost_) return DXGI_ERROR_ACCESS_LOST;
        if (state_->steps.empty()) {
            // An exhausted script behaves like a still desktop: it waits out the full timeout and
            // reports no frame.
            Sleep(timeoutMs);
            return DXGI_ERROR_WAIT_TIMEOUT;
        }
        // Taken out of the queue before it is played, so an action may itself add steps to this
        // output without disturbing the one that is running.
        Step step = std::move(state_->steps.front());
        state_->steps.pop_front();
        switch (step.kind) {
            case StepKind::Action:
                step.action();
                Sleep(timeoutMs);
                return DXGI_ERROR_WAIT_TIMEOUT;
            case StepKind::Timeout: Sleep(timeoutMs); return DXGI_ERROR_WAIT_TIMEOUT;
            case StepKind::Lost: lost_ = true; return DXGI_ERROR_ACCESS_LOST;
            case StepKind::Unplug: {
                LARGE_INTEGER frequency{};
                QueryPerformanceFrequency(&frequency);
                state_->goneFrom = performanceCounter();
                // Milliseconds become counter ticks: 500 ms at a frequency of 10,000,000 per
                // second is 500 * 10,000,000 / 1000 = 5,000,000 ticks. The product is 64 bits wide
                // because QuadPart is.
                state_->goneUntil = state_->goneFrom + step.milliseconds * frequency.QuadPart / 1000;
                lost_ = true;
                return DXGI_ERROR_ACCESS_LOST;
            }
            case StepKind::NewMode:
                // The step's rectangle holds only a size, so the top left corner stays: a monitor
                // at left 1920 set to 1280 wide ends at 3200. Any explicit mode is cleared, or
                // width() and height() would go on returning the old one.
                state_->rect.right = state_->rect.left + step.rect.right;
                state_->rect.bottom = state_->rect.top + step.rect.bottom;
                state_->modeWidth = 0;
                state_->modeHeight = 0;
                lost_ = true;
                return DXGI_ERROR_ACCESS_LOST;
            case StepKind::Move:
                // Only the desktop position is meant to change, so the capture goes on and the
                // caller learns of it from the output's description, not from an error.
                state_->rect = step.rect;
                Sleep(timeoutMs);
                return DXGI_ERROR_WAIT_TIMEOUT;
            case StepKind::Image:
            case StepKind::Pointer:
            case StepKind::ImageAndPointer: break;
        }
        LONGLONG now = performanceCounter();
        bool image = step.kind != StepKind::Pointer;
        bool pointer = step.kind != StepKind::Image;
        // A pointer-only step leaves the texture alone, so the frame still shows the last image
        // painted.
        if (image) paint(step);
        info->LastPresentTime.QuadPart = image ? now : 0;
        info->LastMouseUpdateTime.QuadPart = pointer ? now : 0;
        info->AccumulatedFrames = image ? 1 : 0;
        holding_ = true;
        // This reference belongs to the caller, who releases the resource separately; ReleaseFrame
        // only ends the hold.
        frame_->AddRef();
        *resource = static_cast<IDXGIResource*>(frame_);
        return S_OK;
    }

    HRESULT ReleaseFrame() override {
        if (HRESULT hr = platform::faults::hit("IDXGIOutputDuplication::ReleaseFrame")) return hr;
        // Releasing without a frame held is an error, also after a second call in a row.
        if (!holding_) return DXGI_ERROR_INVALID_CALL;
        holding_ = false;
        return S_OK;
    }

protected:
    ~SimDuplication() override {
        --state_->liveDuplications;
        frame_->Release();
    }

private:
    // Fills the whole texture, which is reused for each frame of this duplication. Plain pixels
    // are laid out in the frame's own width, upright ones in the desktop rectangle's width.
    void paint(const Step& step) {
        // An upright image: the output turns the frame by its rotation,
        // clockwise, to show it, so the frame holds it turned back.
        const int w = width_, h = height_;
        const int uprightWidth = state_->rect.right - state_->rect.left;
        // Maps a frame position to its source pixel. For a 1920x1080 frame rotated by 90 degrees,
        // frame pixel (0, 0) reads upright pixel (1079, 0), the top right corner of the 1080x1920
        // picture, which is where a clockwise turn puts it.
        auto pixel = [&](int x, int y) -> std::uint32_t {
            if (step.upright) {
                switch (state_->rotation) {
                    case DXGI_MODE_ROTATION_ROTATE90: return uprightPixel(step, uprightWidth, h - 1 - y, x);
                    case DXGI_MODE_ROTATION_ROTATE180: return uprightPixel(step, uprightWidth, w - 1 - x, h - 1 - y);
                    case DXGI_MODE_ROTATION_ROTATE270: return uprightPixel(step, uprightWidth, y, w - 1 - x);
                    default: return uprightPixel(step, uprightWidth, x, y);
                }
            }
            const std::size_t at = static_cast<std::size_t>(y) * w + x;
            // Positions past the end of `pixels` take `fill`; with an empty vector that is the
            // entire frame.
            return at < step.pixels.size() ? step.pixels[at] : step.fill;
        };
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(frame_->writableRow(static_cast<UINT>(y)));
            for (int x = 0; x < w; ++x) row[x] = pixel(x, y);
        }
    }
    static std::uint32_t uprightPixel(const Step& step, int uprightWidth, int x, int y) {
        const std::size_t at = static_cast<std::size_t>(y) * uprightWidth + x;
        return at < step.pixels.size() ? step.pixels[at] : step.fill;
    }

    std::shared_ptr<OutputState> state_;
    platform::d3d::Texture* frame_;
    int width_;
    int height_;
    bool holding_ = false;
    bool lost_ = false;
};

class SimOutput final : public platform::dxgi::OutputBase {
public:
    explicit SimOutput(std::shared_ptr<OutputState> state)
        : state_(std::move(state)), made_(state_->changes(performanceCounter())) {}

    HRESULT QueryInterface(REFIID riid, void** object) override {
        // Makes the output look like one from a system without IDXGIOutput1, so a caller's
        // fallback can be tested; other interfaces are answered as usual.
        if (riid == IID_IDXGIOutput1 && !state_->hasOutput1 && object != nullptr) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        return OutputBase::QueryInterface(riid, object);
    }

    HRESULT GetDesc(DXGI_OUTPUT_DESC* desc) override {
        if (desc == nullptr) return E_INVALIDARG;
        if (HRESULT hr = platform::faults::hit("IDXGIOutput::GetDesc")) return hr;
        *desc = DXGI_OUTPUT_DESC{};
        platform::dxgi::copyName(desc->DeviceName, state_->name);
        desc->DesktopCoordinates = state_->rect;
        desc->AttachedToDesktop = TRUE;
        desc->Rotation = state_->rotation;
        return S_OK;
    }

    HRESULT DuplicateOutput(IUnknown* device, IDXGIOutputDuplication** duplication) override {
        if (duplication == nullptr) return E_INVALIDARG;
        *duplication = nullptr;
        // Counted and reported before anything can fail, so the watch also sees refused calls,
        // with numbers starting at 1. It runs before the monitor's state is read, so what it
        // changes applies to this very call.
        ++state_->duplicateCalls;
        if (state_->duplicateWatch) state_->duplicateWatch(state_->duplicateCalls);
        if (HRESULT hr = platform::faults::hit("IDXGIOutput1::DuplicateOutput")) return hr;
        if (device == nullptr) return E_INVALIDARG;
        // An output listed before its monitor was unplugged stays dead; a
        // new factory lists the monitor again once it is back.
        const LONGLONG now = performanceCounter();
        if (!state_->listed(now) || state_->changes(now) != made_) return E_INVALIDARG;
        // The device must come from the adapter the output is attached to;
        // one made without naming an adapter is on the default one, the
        // first listed.
        LUID deviceAdapter{kFirstAdapter};
        platform::d3d::deviceAdapterLuid(device, deviceAdapter);
        if (deviceAdapter.LowPart != state_->adapter.LowPart || deviceAdapter.HighPart != state_->adapter.HighPart)
            return E_INVALIDARG;
        // Reached only by a call that is otherwise valid; a wrong adapter or a dead output does
        // not use up a refusal.
        if (state_->refusals > 0) {
            --state_->refusals;
            return state_->refusalStatus;
        }
        // The texture gets the size of the mode in force now, the same that SimDuplication's
        // constructor reads from the state right after.
        D3D11_TEXTURE2D_DESC desc{};
        desc.Width = static_cast<UINT>(state_->width());
        desc.Height = static_cast<UINT>(state_->height());
        desc.MipLevels = 1;
        desc.ArraySize = 1;
        desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
        desc.SampleDesc.Count = 1;
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
        platform::d3d::Texture* frame = platform::d3d::Texture::create(desc, nullptr);
        if (frame == nullptr) return DXGI_ERROR_UNSUPPORTED;
        *duplication = new SimDuplication(state_, frame);
        return S_OK;
    }

private:
    std::shared_ptr<OutputState> state_;
    int made_;  // the monitor's changes when this output was listed
};

Step imageStep(StepKind kind, std::uint32_t fill) {
    Step step;
    step.kind = kind;
    step.fill = fill;
    return step;
}

}  // namespace

Output& Output::mode(int width, int height) {
    state->modeWidth = width;
    state->modeHeight = height;
    return *this;
}

Output& Output::rotation(DXGI_MODE_ROTATION rotation) {
    state->rotation = rotation;
    return *this;
}

Output& Output::refuseDuplication(int times, HRESULT status) {
    // Replaces what is left of an earlier setting; the counts do not add up.
    state->refusals = times;
    state->refusalStatus = status;
    return *this;
}

Output& Output::onDuplicate(std::function<void(int)> watch) {
    state->duplicateWatch = std::move(watch);
    return *this;
}

Output& Output::withoutOutput1() {
    state->hasOutput1 = false;
    return *this;
}

Output& Output::desktopImage(std::uint32_t bgra) {
    state->steps.push_back(imageStep(StepKind::Image, bgra));
    return *this;
}

Output& Output::desktopImage(std::vector<std::uint32_t> pixels) {
    Step step = imageStep(StepKind::Image, 0);
    step.pixels = std::move(pixels);
    state->steps.push_back(std::move(step));
    return *this;
}

Output& Output::uprightImage(std::vector<std::uint32_t> pixels) {
    // Turned when it is played, for the monitor's size and rotation then.
    Step step = imageStep(StepKind::Image, 0);
    step.pixels = std::move(pixels);
    step.upright = true;
    state->steps.push_back(std::move(step));
    return *this;
}

Output& Output::pointerUpdate() {
    state->steps.push_back(imageStep(StepKind::Pointer, 0));
    return *this;
}

Output& Output::desktopAndPointer(std::uint32_t bgra) {
    state->steps.push_back(imageStep(StepKind::ImageAndPointer, bgra));
    return *this;
}

Output& Output::timeout() {
    state->steps.push_back(imageStep(StepKind::Timeout, 0));
    return *this;
}

Output& Output::lostCapture() {
    state->steps.push_back(imageStep(StepKind::Lost, 0));
    return *this;
}

Output& Output::newMode(int width, int height) {
    Step step = imageStep(StepKind::NewMode, 0);
    step.rect = RECT{0, 0, width, height};
    state->steps.push_back(std::move(step));
    return *this;
}

Output& Output::moveTo(RECT rect) {
    Step step = imageStep(StepKind::Move, 0);
    step.rect = rect;
    state->steps.push_back(std::move(step));
    return *this;
}

Output& Output::unplug(int milliseconds) {
    Step step = imageStep(StepKind::Unplug, 0);
    step.milliseconds = milliseconds;
    state->steps.push_back(std::move(step));
    return *this;
}

Output& Output::action(std::function<void()> action) {
    Step step = imageStep(StepKind::Action, 0);
    step.action = std::move(action);
    state->steps.push_back(std::move(step));
    return *this;
}

int Output::duplicateCalls() const { return state->duplicateCalls; }
int Output::acquireCalls() const { return state->acquireCalls; }
int Output::liveDuplications() const { return state->liveDuplications; }
std::size_t Output::stepsLeft() const { return state->steps.size(); }

Output& Adapter::output(const std::wstring& name, RECT desktop) {
    outputs.emplace_back();
    Output& made = outputs.back();
    made.state = std::make_shared<OutputState>();
    made.state->name = name;
    // Copied now, so the adapter's `luid` has to be set before its outputs are added;
    // Display::adapter does that.
    made.state->adapter = luid;
    made.state->rect = desktop;
    return made;
}

Display::Display() { platform::dxgi::setFactoryBackend(this); }

Display::~Display() {
    // Leaves the backend alone if another Display has been installed since.
    if (platform::dxgi::factoryBackend() == this) platform::dxgi::setFactoryBackend(nullptr);
}

Adapter& Display::adapter(const std::wstring& description, UINT vendorId) {
    adapters_.emplace_back();
    adapters_.back().description = description;
    adapters_.back().vendorId = vendorId;
    // The size already includes the new adapter, so the first gets {1, 0}, which is kFirstAdapter,
    // and the second {2, 0}.
    adapters_.back().luid = LUID{static_cast<DWORD>(adapters_.size()), 0};
    return adapters_.back();
}

// Builds a fresh tree from the adapters as they are now. Monitors that are unplugged get no output
// object, but their state is still watched: a factory made during the gap starts from a count of 1
// and turns stale when the monitor returns and the count becomes 2.
HRESULT Display::createFactory(REFIID riid, void** factory) {
    auto* made = new platform::dxgi::Factory();
    // One time for all monitors, so that the listing and the count of changes describe the same
    // moment.
    const LONGLONG now = performanceCounter();
    std::vector<std::shared_ptr<OutputState>> states;
    int changes = 0;
    for (const Adapter& a : adapters_) {
        auto* adapter = new platform::dxgi::Adapter(a.description, a.vendorId, a.luid);
        for (const Output& o : a.outputs) {
            states.push_back(o.state);
            changes += o.state->changes(now);
            if (o.state->listed(now)) adapter->addOutput(new SimOutput(o.state));
        }
        made->addAdapter(adapter);
    }
    // The snapshot is stale once a monitor went or came.
    made->setCurrentCheck([states = std::move(states), changes] {
        const LONGLONG later = performanceCounter();
        int now = 0;
        for (const auto& state : states) now += state->changes(later);
        return now == changes;
    });
    // On success the caller's reference keeps the factory alive after the Release; on failure that
    // Release drops the last one and the tree goes with it.
    HRESULT hr = made->QueryInterface(riid, factory);
    made->Release();
    return hr;
}

}  // namespace sim
