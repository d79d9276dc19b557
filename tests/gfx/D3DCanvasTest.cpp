// The device canvas's clears and fills: they land over the sprites drawn before them in the frame
// and under those drawn after, and the frame's batch stays usable.
#include "gfx/D3DCanvas.h"
#include "GfxTestSupport.h"
#include "gfx/Sprite.h"
#include "gfx/Textur.h"
#include "platform/backend/headless/HeadlessGpu.h"
#include "platform/gpu/Image.h"

namespace {

class D3DCanvasTest : public gfxtest::GfxTest {
protected:
    /// Starts the device with the canvas installed and loads a white 16 x 16 picture.
    void startWithWhitePicture() {
        gfxtest::writePng(work.file("white.png"), 16, 16, [](int, int) { return 0xFFFFFFFFu; });
        D3D* d3d = startDevice();
        installDeviceServices();
        canvas = activeCanvas();
        ASSERT_NE(canvas, nullptr);
        const std::string name = "white.png";
        const TexturRequest request(&name, nullptr, nullptr, nullptr);
        white = d3d->getTexturenManager()->getTextur(&request, true);
        ASSERT_NE(white, nullptr);
    }

    Canvas* canvas = nullptr;
    Textur* white = nullptr;
};

TEST_F(D3DCanvasTest, ClearsAndFillsCoverWhatWasDrawnBeforeThemOnly) {
    startWithWhitePicture();
    if (HasFatalFailure())
        return;

    canvas->beginFrame(0xFF000000u);
    canvas->drawTexturInRect(white, nullptr, {0, 0, 200, 200}, spriteFit::kStretch, spriteFit::kStretch,
                             0xFFFFFFFFu);
    canvas->fillRect({50, 50, 100, 100}, 0xFF0000FFu);
    canvas->drawSprite(white, nullptr, {1.f, 1.f}, {80.f, 80.f}, 0xFFFFFFFFu);
    canvas->endFrame();
    struct Probe {
        int x, y;
        std::uint32_t colour;
    };
    const Probe afterFill[] = {
        {60, 60, 0xFF0000FFu},   // the fill over the picture drawn before it
        {150, 150, 0xFFFFFFFFu}, // the picture outside the fill
        {85, 85, 0xFFFFFFFFu},   // the sprite drawn after the fill lies over it
        {300, 300, 0xFF000000u}, // the frame's clear colour
    };
    const auto& frame = platform::gpu::headlessGpu().lastFrame;
    for (const Probe& p : afterFill)
        EXPECT_EQ(frame.at(p.x, p.y), p.colour) << p.x << "," << p.y;

    canvas->beginFrame(0xFF000000u);
    canvas->drawSprite(white, nullptr, {1.f, 1.f}, {0.f, 0.f}, 0xFFFFFFFFu);
    canvas->clear(0xFF00FF00u);
    canvas->drawSprite(white, nullptr, {1.f, 1.f}, {40.f, 40.f}, 0xFFFFFFFFu);
    canvas->endFrame();
    EXPECT_EQ(frame.at(5, 5), 0xFF00FF00u) << "the clear covers the sprite drawn before it";
    EXPECT_EQ(frame.at(45, 45), 0xFFFFFFFFu) << "the sprite after the clear shows";
    uninstallDeviceServices();
}

TEST_F(D3DCanvasTest, AFrameEndedUnshownStaysInTheBackBufferAndIsNotPresented) {
    startDevice();
    installDeviceServices();
    Canvas* canvas = activeCanvas();
    ASSERT_NE(canvas, nullptr);
    const int presents = platform::gpu::headlessGpu().presentCount;
    canvas->beginFrame(0xFF123456u);
    canvas->fillRect({0, 0, 10, 10}, 0xFF00FF00u);
    std::vector<std::uint32_t> pixels;
    int w = 0;
    int h = 0;
    ASSERT_TRUE(canvas->readBackBuffer(pixels, w, h));
    canvas->endFrameUnshown();
    EXPECT_EQ(platform::gpu::headlessGpu().presentCount, presents);
    ASSERT_GT(w, 20);
    EXPECT_EQ(pixels[0], 0xFF00FF00u);
    EXPECT_EQ(pixels[20], 0xFF123456u);
    // The next frame begins and presents as usual.
    canvas->beginFrame(0xFF000000u);
    canvas->endFrame();
    EXPECT_EQ(platform::gpu::headlessGpu().presentCount, presents + 1);
    uninstallDeviceServices();
}

TEST_F(D3DCanvasTest, TheSavedBackBufferIsThePngOfItsPixelsWithTheOpenBatchDrawn) {
    startWithWhitePicture();
    if (HasFatalFailure())
        return;
    canvas->beginFrame(0xFF123456u);
    canvas->drawSprite(white, nullptr, {1.f, 1.f}, {4.f, 4.f}, 0xFFFFFFFFu); // still in the open batch
    ASSERT_TRUE(canvas->saveBackBuffer("shot.png"));
    std::vector<std::uint32_t> pixels;
    int w = 0;
    int h = 0;
    ASSERT_TRUE(canvas->readBackBuffer(pixels, w, h));
    canvas->endFrameUnshown();
    EXPECT_EQ(pixels[std::size_t(5 * w + 5)], 0xFFFFFFFFu);
    std::vector<std::uint8_t> expected;
    ASSERT_TRUE(platform::gpu::encodePng(pixels.data(), w, h, w, false, expected));
    EXPECT_EQ(testsupport::readFile(work.file("shot.png")), std::string(expected.begin(), expected.end()));
    EXPECT_FALSE(canvas->saveBackBuffer("no/such/folder/shot.png"));
    uninstallDeviceServices();
}

} // namespace
