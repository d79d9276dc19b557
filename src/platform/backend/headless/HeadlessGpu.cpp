#include "platform/backend/headless/HeadlessGpu.h"

#include "platform/backend/GpuBackend.h"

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
    void presented(const std::uint32_t* pixels, int width, int height, bool kept) override {
        HeadlessGpu& h = headlessGpu();
        ++h.presentCount;
        const std::size_t count = std::size_t(width) * std::size_t(height);
        // A kept frame has the pixels lastFrame holds already, unless a test put the record back
        // to its defaults since: then they are copied again.
        const bool holdsIt = kept && h.lastFrame.width == width && h.lastFrame.height == height &&
                             h.lastFrame.pixels.size() == count;
        if (kept)
            ++h.keptPresents;
        if (!holdsIt)
            h.lastFrame.pixels.assign(pixels, pixels + count);
        h.lastFrame.width = width;
        h.lastFrame.height = height;
        if (h.keepAllFrames)
            h.frames.push_back(h.lastFrame);
        h.lastFrameDraws = std::move(h.currentFrameDraws);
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
