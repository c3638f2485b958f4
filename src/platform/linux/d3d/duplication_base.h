// What the duplications of every capture source share: the frame a caller
// holds from AcquireNextFrame to ReleaseFrame, the hand-out of the frame
// texture, a capture lost meanwhile, and the IDXGIObject answer. A source's
// duplication adds its own waiting and copying.
#pragma once

#include "platform/dxgi.h"
#include "platform/linux/d3d/texture.h"

namespace platform::dxgi {

class DuplicationBase : public ComObject<IDXGIOutputDuplication> {
public:
    // The frame the caller held goes back; a capture lost meanwhile is
    // reported now.
    HRESULT ReleaseFrame() final;

protected:
    ~DuplicationBase() override = default;
    HRESULT queryExtra(REFIID riid, void** object) override;
    // AcquireNextFrame up to the wait: clears the out-parameters, then S_OK
    // unless they are missing, the fault plan fails the call, or a frame is
    // still held.
    HRESULT beginAcquire(DXGI_OUTDUPL_FRAME_INFO* frameInfo, IDXGIResource** desktopResource);
    // The end of a successful AcquireNextFrame: the caller gets a reference
    // to `frame` and holds it until ReleaseFrame.
    HRESULT handOut(d3d::Texture* frame, IDXGIResource** desktopResource);

    bool lost_ = false;

private:
    bool holding_ = false;
};

// The end of a duplication's create: `made` goes to the caller when
// `started` succeeded, and away otherwise.
HRESULT keepIfStarted(IDXGIOutputDuplication* made, HRESULT started, IDXGIOutputDuplication** out);

}  // namespace platform::dxgi
