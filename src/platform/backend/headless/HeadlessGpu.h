#pragma once
// The headless backend's part of the graphics device: the script tests set (display modes,
// failures to inject, a lost device) and the record they read (creations, resets, presented
// frames, sprite and line draws). Main thread only.
#include "platform/gpu/Device.h"
#include "platform/gpu/line/Line.h"

#include <map>
#include <vector>

namespace platform::gpu {

class GpuBackend;

struct PresentedFrame {
    std::vector<std::uint32_t> pixels;
    int width = 0;
    int height = 0;
    std::uint32_t at(int x, int y) const {
        return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    }
};

/// The headless backend's script and record of the graphics device. Tests set the fields before
/// creating an adapter or device and read the records afterwards; restoreDefaults() puts
/// everything back (a 1920x1080 desktop at 60 Hz with the usual window sizes). Main thread only.
struct HeadlessGpu {
    // ---- script
    /// Modes the display offers per format; formats without an entry offer none.
    std::map<Format, std::vector<DisplayMode>> modes;
    DisplayMode desktop{1920, 1080, 60, Format::X8R8G8B8};
    /// The next n adapter creations fail.
    int failAdapterCreations = 0;
    /// The next n device creations fail with deviceCreationError.
    int failDeviceCreations = 0;
    HRESULT deviceCreationError = kErrNotAvailable;
    /// The next n resets fail with kErrDeviceLost (after the live-resource check).
    int failResets = 0;
    /// The next n texture / vertex buffer creations fail with kErrOutOfVideoMemory.
    int failTextureCreations = 0;
    int failVertexBufferCreations = 0;
    /// While set, the device reports itself lost; once cleared, not reset until a reset succeeds.
    bool deviceLost = false;
    /// While cleared, presents are counted (and their draws recorded) but their pixels are not
    /// copied into lastFrame or frames: a benchmark of the program's memory leaves out this
    /// record, which a real window does not hold (it shows the frame from the window's memory).
    bool recordPixels = true;

    // ---- record
    std::vector<PresentParameters> creations;
    std::vector<ResetRecord> resets;
    /// Every present of the device, and those of them that kept the frame the window already
    /// showed (nothing sent to the window, lastFrame not copied again).
    int presentCount = 0;
    int keptPresents = 0;
    /// The back buffer as the last present showed it (a kept frame's too), and that present's
    /// frame number (FrameChange::frame; 0: none).
    PresentedFrame lastFrame;
    std::uint64_t lastFrameNumber = 0;
    /// The rectangles in which the last present's frame may differ from the one before it
    /// (FrameChange::areas), and whether they were known (false: any pixel may differ).
    std::vector<Rect> lastChangedAreas;
    bool lastChangeKnown = false;
    /// When set, every presented frame is kept in frames.
    bool keepAllFrames = false;
    std::vector<PresentedFrame> frames;
    /// Sprite draws since the last present (at most kMaxRecordedDraws), and those of the frame the
    /// last present showed.
    std::vector<SpriteDrawRecord> currentFrameDraws;
    std::vector<SpriteDrawRecord> lastFrameDraws;

    void restoreDefaults();
};

HeadlessGpu& headlessGpu();

/// The strips drawn on the headless backend since the device's present count last changed (the
/// list empties itself at the first strip drawn after a present). Tests may clear it.
std::vector<LineDrawRecord>& headlessLineDraws();

/// The headless backend's GpuBackend, working on headlessGpu().
GpuBackend& headlessGpuBackend();

} // namespace platform::gpu
