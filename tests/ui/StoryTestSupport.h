#pragma once
// A headless device of a chosen size for the background and dialog tests, with the frame timer
// stepped on the manual clock, trees from text, pictures in the working folder and the sprite
// draws of one frame. The story services are put back to their defaults around each test.
#include "gfx/GfxTestSupport.h"

#include "core/FrameTimer.h"
#include "core/Node.h"
#include "gfx/Sprite.h"
#include "platform/backend/headless/HeadlessGpu.h"
#include "platform/base/CRuntime.h"
#include "platform/base/Clock.h"
#include "ui/StoryServices.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace storytest {

class StoryTest : public gfxtest::GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        resetStoryServices();
        platform::crtSrand(1);
    }
    void TearDown() override {
        resetStoryServices();
        GfxTest::TearDown();
    }

    /// Starts the device windowed at w x h and the frame timer.
    void start(int w, int h) {
        const std::string size = "\"" + std::to_string(w) + "\" \"" + std::to_string(h) + "\"";
        D3D* d3d = startDevice(gfxtest::displayConfig(size, "\"60\" \"22\"", "\"0\""));
        ASSERT_EQ(int(d3d->getWidth()), w);
        ASSERT_EQ(int(d3d->getHeight()), h);
        timer()->tick();
    }

    /// A tree parsed from the text of one root node.
    static std::unique_ptr<Node> tree(const std::string& root) {
        std::unique_ptr<Node> node = Node::parse("<>\n \t</>\n" + root + "\n");
        EXPECT_NE(node, nullptr);
        return node;
    }

    /// A w x h picture in the working folder.
    void picture(const std::string& name, int w, int h) {
        gfxtest::writePng(work.file(name), w, h, [](int, int) { return 0xFFFFFFFFu; });
    }

    /// The sprite draws that drawing makes in one frame.
    static std::vector<platform::gpu::SpriteDrawRecord> drawsOf(const std::function<void()>& drawing) {
        D3D* d3d = D3D::getInstance();
        d3d->getDevice()->beginScene();
        EXPECT_TRUE(d3d->getSprite()->begin(platform::gpu::kSpriteAlphaBlend));
        drawing();
        d3d->endScene();
        return platform::gpu::headlessGpu().lastFrameDraws;
    }
};

} // namespace storytest
