#pragma once
// A headless device for the graphics tests, and small pixel helpers.
#include "platform/backend/Backend.h"
#include "platform/backend/headless/HeadlessGpu.h"
#include "platform/gpu/Device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace gputest {

using namespace platform::gpu;
using platform::Rect;

/// The back buffer's drawings since before (frameReuseCounts): drawn, drawn in part, kept.
inline FrameReuseCounts reuseCountsSince(const FrameReuseCounts& before) {
    const FrameReuseCounts now = frameReuseCounts();
    return {now.drawn - before.drawn, now.partial - before.partial, now.reused - before.reused};
}

/// Selects the headless backend with a fresh script and makes a device of w x h.
class GpuFixture : public ::testing::Test {
protected:
    void SetUp() override {
        platform::selectBackend(platform::Backend::Headless);
        headlessGpu().restoreDefaults();
        rasterizer().setWorkerCount(1);
    }
    void TearDown() override {
        device.reset();
        adapter.reset();
        headlessGpu().restoreDefaults();
        rasterizer().setWorkerCount(0);
    }

    Device& makeDevice(int w, int h) {
        adapter = Adapter::create();
        EXPECT_TRUE(adapter);
        PresentParameters pp;
        pp.backBufferWidth = std::uint32_t(w);
        pp.backBufferHeight = std::uint32_t(h);
        pp.backBufferFormat = Format::X8R8G8B8;
        pp.windowed = true;
        pp.swapEffect = SwapEffect::Copy;
        EXPECT_EQ(adapter->createDevice(nullptr, kCreateHardwareVertexProcessing, pp, device), S_OK);
        return *device;
    }
    /// makeDevice with the back buffer cleared to colour.
    Device& makeClearedDevice(int w, int h, std::uint32_t colour) {
        Device& d = makeDevice(w, h);
        d.clear(0, nullptr, kClearTarget, colour, 1.f, 0);
        return d;
    }

    /// A texture of w x h filled from a list of pixels (row by row).
    Ref<Texture> makeTexture(int w, int h, std::initializer_list<std::uint32_t> pixels,
                             std::uint32_t usage = 0, Pool pool = Pool::Managed, std::uint32_t levels = 1) {
        return makeTexture(w, h, pixels.begin(), pixels.size(), usage, pool, levels);
    }
    Ref<Texture> makeTexture(int w, int h, const std::vector<std::uint32_t>& pixels, std::uint32_t usage = 0,
                             Pool pool = Pool::Managed, std::uint32_t levels = 1) {
        return makeTexture(w, h, pixels.data(), pixels.size(), usage, pool, levels);
    }
    Ref<Texture> makeTexture(int w, int h, const std::uint32_t* pixels, std::size_t count,
                             std::uint32_t usage, Pool pool, std::uint32_t levels) {
        Ref<Texture> t;
        EXPECT_EQ(device->createTexture(std::uint32_t(w), std::uint32_t(h), levels, usage, Format::A8R8G8B8,
                                        pool, t.put()),
                  S_OK);
        LockedRect lr;
        EXPECT_EQ(t->lockRect(0, lr, nullptr, 0), S_OK);
        std::size_t next = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w && next < count; ++x, ++next)
                static_cast<std::uint32_t*>(lr.bits)[y * (lr.pitch / 4) + x] = pixels[next];
        t->unlockRect(0);
        return t;
    }

    /// A pixel of a surface (after queued drawing has landed).
    static std::uint32_t pixel(Surface* s, int x, int y) {
        LockedRect lr;
        if (FAILED(s->lockRect(lr, nullptr, kLockReadOnly)))
            return 0xDEADBEEF;
        const std::uint32_t v = static_cast<const std::uint32_t*>(lr.bits)[y * (lr.pitch / 4) + x];
        s->unlockRect();
        return v;
    }

    std::uint32_t backPixel(int x, int y) {
        Ref<Surface> bb;
        device->getBackBuffer(0, 0, bb.put());
        return pixel(bb.get(), x, y);
    }

    std::unique_ptr<Adapter> adapter;
    std::unique_ptr<Device> device;
};

} // namespace gputest
