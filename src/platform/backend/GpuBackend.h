#pragma once
// The backend's part of the graphics device: what the display offers, the device's lost state,
// and the points where the headless backend injects failures and records what was drawn. The
// device asks the backend selected when it was made (platform::backendServices().gpu()); the
// adapter asks the one selected when it is created. Main thread only.
#include "platform/base/Result.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/line/Line.h"

#include <cstdint>
#include <vector>

namespace platform::gpu {

class GpuBackend {
public:
    virtual ~GpuBackend() = default;

    /// The modes the display offers and its desktop mode (either may stay empty). False when no
    /// adapter can be made now.
    virtual bool queryModes(std::vector<DisplayMode>& modes, DisplayMode& desktop) = 0;
    /// Before a device is made with params (checked already): S_OK, or the error it fails with.
    virtual HRESULT beforeCreateDevice(const PresentParameters& params) = 0;
    /// Whether a device with these parameters is lost now.
    virtual bool deviceLost(const PresentParameters& params) = 0;
    /// Before a reset that holds no live default-pool resource: S_OK, or the error it fails with.
    virtual HRESULT beforeReset() = 0;
    /// The outcome of every reset.
    virtual void resetDone(const ResetRecord& record) = 0;
    /// The back buffer (ARGB rows, width * height) has just been shown; change says how it
    /// differs from an earlier frame (kept: it is the one the window already showed, not sent to
    /// the window again).
    virtual void presented(const std::uint32_t* pixels, int width, int height, const FrameChange& change) = 0;
    /// Before a texture or a vertex buffer is made (arguments checked): S_OK, or the error.
    virtual HRESULT beforeCreateTexture() = 0;
    virtual HRESULT beforeCreateVertexBuffer() = 0;
    /// A sprite and a line strip as they were handed to the rasteriser.
    virtual void spriteDrawn(const SpriteDrawRecord& record) = 0;
    virtual void lineDrawn(const LineDrawRecord& record) = 0;
};

} // namespace platform::gpu
