/*
 * Plays back the failures and display modes a test has set and notes what the device did, all in
 * the one object behind headlessGpu(). Hooks that can fail run on countdowns: a failing call uses
 * one up, and at zero the call goes through. Sprite draws gather in currentFrameDraws until
 * presented() moves them to lastFrameDraws. Line draws sit in a separate record that notices a
 * present by comparing present counts.
 */
#include "platform/backend/headless/HeadlessGpu.h"

#include "platform/backend/GpuBackend.h"

#include <algorithm>
#include <utility>

namespace platform::gpu {

void HeadlessGpu::restoreDefaults() {
    *this = HeadlessGpu{};
}

HeadlessGpu& headlessGpu() {
    static HeadlessGpu state;
    return state;
}

namespace {

struct LineRecord {
    // The device's present count when draws was last emptied; a different current count means the
    // strips belong to an earlier frame.
    int presentCount = 0;
    std::vector<LineDrawRecord> draws;
};

LineRecord& lineRecord() {
    static LineRecord record;
    return record;
}

/// Plays the script of headlessGpu() and fills its record.
class HeadlessGpuBackend final : public GpuBackend {
public:
    bool queryModes(std::vector<DisplayMode>& modes, DisplayMode& desktop) override {
        HeadlessGpu& h = headlessGpu();
        if (h.failAdapterCreations > 0) {
            --h.failAdapterCreations;
            return false;
        }
        // Appends to what the caller passed in, grouped by format in the map's key order. A
        // scripted failure returns before this, leaving both outputs untouched.
        for (const auto& [format, list] : h.modes)
            modes.insert(modes.end(), list.begin(), list.end());
        desktop = h.desktop;
        return true;
    }
    HRESULT beforeCreateDevice(const PresentParameters& params) override {
        HeadlessGpu& h = headlessGpu();
        if (h.failDeviceCreations > 0) {
            --h.failDeviceCreations;
            return h.deviceCreationError;
        }
        // Only creations that get past the countdown are recorded: with failDeviceCreations at 2,
        // the third call is the first one listed.
        h.creations.push_back(params);
        return S_OK;
    }
    bool deviceLost(const PresentParameters&) override { return headlessGpu().deviceLost; }
    HRESULT beforeReset() override {
        if (headlessGpu().failResets > 0) {
            --headlessGpu().failResets;
            return kErrDeviceLost;
        }
        return S_OK;
    }
    void resetDone(const ResetRecord& record) override { headlessGpu().resets.push_back(record); }
    void presented(const std::uint32_t* pixels, int width, int height, const FrameChange& change) override {
        HeadlessGpu& h = headlessGpu();
        ++h.presentCount;
        if (change.kept)
            ++h.keptPresents;
        const std::size_t w = std::size_t(width);
        const std::size_t count = w * std::size_t(height);
        // lastFrame still holding the frame the change is counted against (not another device's,
        // nor put back to its defaults by a test) needs only the changed rectangles.
        const bool holdsBase = change.since != 0 && h.lastFrameNumber == change.since &&
                               h.lastFrame.width == width && h.lastFrame.height == height &&
                               h.lastFrame.pixels.size() == count;
        if (!h.recordPixels)
            h.lastFrame.pixels = {};
        else if (!holdsBase)
            h.lastFrame.pixels.assign(pixels, pixels + count);
        else
            for (const Rect& r : change.areas)
                for (int y = r.top; y < r.bottom; ++y) {
                    // Index of the row's first changed pixel: width 800, y 2 and left 10 give
                    // 1610. The right and bottom edges are exclusive, and nothing is clipped here,
                    // so the areas must lie inside the frame.
                    const std::size_t at = std::size_t(y) * w + std::size_t(r.left);
                    std::copy(pixels + at, pixels + at + std::size_t(r.width()),
                              h.lastFrame.pixels.begin() + std::ptrdiff_t(at));
                }
        // Stored only after holdsBase has been worked out from the old number. If this is 7, a
        // next present with since 7 copies just its areas, while since 6 or 0 copies the whole
        // frame.
        h.lastFrameNumber = change.frame;
        h.lastChangedAreas = change.areas;
        h.lastChangeKnown = change.since != 0;
        h.lastFrame.width = width;
        h.lastFrame.height = height;
        if (h.keepAllFrames && h.recordPixels)
            h.frames.push_back(h.lastFrame);
        // Swapped, so that the next frame's record reuses this one's memory.
        std::swap(h.lastFrameDraws, h.currentFrameDraws);
        // After the swap this list holds the draws of the frame before, which would otherwise be
        // counted into the next one.
        h.currentFrameDraws.clear();
    }
    HRESULT beforeCreateTexture() override {
        if (headlessGpu().failTextureCreations > 0) {
            --headlessGpu().failTextureCreations;
            return kErrOutOfVideoMemory;
        }
        return S_OK;
    }
    HRESULT beforeCreateVertexBuffer() override {
        if (headlessGpu().failVertexBufferCreations > 0) {
            --headlessGpu().failVertexBufferCreations;
            return kErrOutOfVideoMemory;
        }
        return S_OK;
    }
    void spriteDrawn(const SpriteDrawRecord& record) override {
        // A loop that never presents (a benchmark) must not grow the record without bound.
        if (headlessGpu().currentFrameDraws.size() < kMaxRecordedDraws)
            headlessGpu().currentFrameDraws.push_back(record);
    }
    void lineDrawn(const LineDrawRecord& draw) override {
        LineRecord& record = lineRecord();
        // The list is emptied here and not in presented(), so a shown frame's strips stay readable
        // until the next strip is drawn. Strips gathered at count 4 survive the present that makes
        // it 5; the next strip then clears them and stores 5.
        if (record.presentCount != headlessGpu().presentCount) {
            record.draws.clear();
            record.presentCount = headlessGpu().presentCount;
        }
        record.draws.push_back(draw);
    }
};

} // namespace

std::vector<LineDrawRecord>& headlessLineDraws() {
    return lineRecord().draws;
}

GpuBackend& headlessGpuBackend() {
    static HeadlessGpuBackend backend;
    return backend;
}

} // namespace platform::gpu
