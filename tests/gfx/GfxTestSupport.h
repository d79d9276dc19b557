#pragma once
// A headless device for graphics tests: a settings folder and a working folder of their own, the
// hub with the Direct3D service linked, the main window and the device created as at start-up.
#include "core/Application.h"
#include "core/DInput.h"
#include "core/Engine.h"
#include "core/FrameTimer.h"
#include "core/InputState.h"
#include "core/SingleInstances.h"
#include "gfx/D3D.h"
#include "gfx/MyGlobals.h"
#include "gfx/Sprite.h"
#include "platform/backend/Backend.h"
#include "platform/backend/headless/HeadlessGpu.h"
#include "platform/backend/headless/HeadlessWindowBackend.h"
#include "platform/base/Clock.h"
#include "platform/gpu/Image.h"
#include "platform/window/WindowSystem.h"
#include "support/ByteImages.h"
#include "support/GlobalStateTest.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace gfxtest {

/// A config.cfg holding only the "Display" section.
inline std::string displayConfig(const std::string& resolution, const std::string& details,
                                 const std::string& fullscreen) {
    return "<>\r\n \t</>\r\n<Config>\r\n\t<Display>\r\n\t\t<Resolution> " + resolution +
           " </Resolution>\r\n\t\t<Details> " + details + " </Details>\r\n\t\t<Fullscreen> " + fullscreen +
           " </Fullscreen>\r\n\t</Display>\r\n</Config>\r\n";
}

using testsupport::archiveImage;
using testsupport::le32;

/// Writes a PNG of w x h whose pixel (x, y) is colour(x, y).
template <class F> void writePng(const std::string& path, int w, int h, F colour) {
    std::vector<std::uint32_t> pixels(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels[std::size_t(y) * std::size_t(w) + std::size_t(x)] = colour(x, y);
    std::vector<std::uint8_t> png;
    ASSERT_TRUE(platform::gpu::encodePng(pixels.data(), w, h, w, true, png));
    testsupport::writeFile(path, std::string(png.begin(), png.end()));
}

class GfxTest : public testsupport::GlobalStateTest, protected testsupport::ScratchFolders {
protected:
    void SetUp() override {
        GlobalStateTest::SetUp();
        platform::gpu::headlessGpu().restoreDefaults();
        testsupport::writeFile(work.file("Logs/.keep"), "");
    }
    void TearDown() override {
        GlobalStateTest::TearDown();
        platform::gpu::headlessGpu().restoreDefaults();
    }

    static FrameTimer* timer() { return Engine::getInstance()->getFrameTimer(); }
    /// Makes the next frame time exactly seconds (whatever the presents in between added).
    static void setFrameTime(double seconds) {
        timer()->tick();
        platform::manualClock().advanceMillis(seconds * 1000.0);
        timer()->tick();
    }
    /// The mouse as the input service hands it to receivers.
    static InputState* input() { return DInput::getInstance()->getMouse(); }
    static void moveMouse(float x, float y) {
        input()->x = x;
        input()->y = y;
    }

    /// Start-up up to the device: settings (when given), hub, D3D, window, device.
    D3D* startDevice(const std::string& config = {}, bool withGlobals = true) {
        if (!config.empty())
            testsupport::writeFile(appData.file("Dunewick/config.cfg"), config);
        Engine* hub = Engine::getInstance();
        shellState().hub = hub;
        EngineLinks links;
        links.d3d = []() -> GraphicsService* { return D3D::getInstance(); };
        Engine::setLinks(links);
        if (withGlobals)
            hub->setAPIGlobals(std::make_unique<MyGlobals>());
        hub->loadConfig();
        createMainWindow();
        D3D* d3d = D3D::getInstance();
        d3d->setWindowStyle();
        EXPECT_EQ(d3d->initDevice(), S_OK);
        return d3d;
    }

    /// One frame on black through the device: draw() runs inside the wrapper's sprite batch and
    /// endScene presents the frame. False, with nothing drawn, when the batch does not begin.
    template <class Draw> static bool drawDeviceFrame(D3D* d3d, Draw draw) {
        platform::gpu::Device* device = d3d->getDevice();
        device->clear(0, nullptr, platform::gpu::kClearTarget, 0xFF000000u, 1.f, 0);
        device->beginScene();
        if (!d3d->getSprite()->begin(platform::gpu::kSpriteAlphaBlend))
            return false;
        draw();
        d3d->endScene();
        return true;
    }

    static platform::headless::HeadlessWindowBackend& headless() {
        return platform::headless::headlessWindow();
    }
    std::string log(const char* name) const {
        return testsupport::readFile(work.file(std::string("Logs/") + name));
    }
};

} // namespace gfxtest
