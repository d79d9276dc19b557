// The whole program on the headless backend with the sample data from the archive, with a front
// end that is an input receiver and draws texts: a click and a typed key reach it through the
// window procedure and the frame's keyboard poll, its texts appear in the sample fonts, and left
// Alt + Return switches to full screen with the fonts rebuilt for the new back buffer.
#include "core/Application.h"
#include "core/DInput.h"
#include "core/Engine.h"
#include "core/MyControl.h"
#include "core/SingleInstances.h"
#include "e2e/SampleRun.h"
#include "gfx/D3D.h"
#include "gfx/FontManager.h"
#include "gfx/MyGlobals.h"
#include "gfx/Sprite.h"
#include "platform/backend/Backend.h"
#include "platform/backend/headless/HeadlessWindowBackend.h"
#include "platform/gpu/Device.h"
#include "platform/input/KeyCodes.h"
#include "platform/window/WindowSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace win = platform::window;
namespace key = platform::input::key;

// A front end that receives input, draws a text with a halo, and follows a script of frames.
class TypingScreen final : public FrontEnd, public MyControl {
public:
    TypingScreen() { DInput::getInstance()->addReceiver(this, true); }
    ~TypingScreen() override { DInput::getInstance()->removeReceiver(this); }

    void update() override {}
    void render() override {
        D3D* d3d = D3D::getInstance();
        platform::gpu::Device* device = d3d->getDevice();
        device->clear(0, nullptr, platform::gpu::kClearTarget, 0xFFF0F0F0u, 1.f, 0);
        device->beginScene();
        if (d3d->getSprite()->begin(platform::gpu::kSpriteAlphaBlend)) {
            FontManager* fonts = d3d->getFontManager();
            platform::Rect r{0, 0, int(d3d->getWidth()), int(d3d->getHeight()) / 2};
            fonts->drawTextOutline("Header", "Dunewick", &r, 3.0, 10, 2, DT_CENTER | DT_VCENTER, 0x80FFFFFFu);
            fonts->drawText("Header", "Dunewick", &r, DT_CENTER | DT_VCENTER, 0xFF000000u);
        }
        d3d->endScene();
        script(++frames);
    }
    void buildMenu(int) override {}

    void mouseLDown(InputState* s) override {
        const platform::Vec2 p = s->getPosition();
        got.push_back("click " + std::to_string(int(p.x)) + " " + std::to_string(int(p.y)));
    }
    void keyDown(InputState* s) override {
        for (int i = 0; i < s->keyState.pressedCount(); ++i)
            got.push_back("key " + std::to_string(int(DInput::scanCodeToChar(s->keyState.getPressed(i)))));
    }
    void focusLost() override { got.push_back("focusLost"); }

    /// What the player does at each frame.
    static void script(int frame) {
        auto& h = platform::headless::headlessWindow();
        const win::WindowHandle w = Engine::getInstance()->getMainWindow();
        switch (frame) {
        case 1:
            headInk = inkAround(192);
            h.injectMessage(w, win::msg::MouseMove, 0, win::packPoint(300, 200));
            h.injectMessage(w, win::msg::LeftButtonDown, 0, win::packPoint(300, 200));
            h.injectMessage(w, win::msg::LeftButtonUp, 0, win::packPoint(300, 200));
            h.injectKey(w, key::A, true);
            break;
        case 6:
            h.injectKey(w, key::A, false);
            break;
        case 8:
            h.injectKey(w, key::LeftAlt, true);
            break;
        case 11:
            h.injectKey(w, key::Return, true);
            break;
        case 16:
            h.injectKey(w, key::Return, false);
            h.injectKey(w, key::LeftAlt, false);
            break;
        case 20:
            h.injectMessage(w, win::msg::Destroy, 0, 0);
            break;
        default:
            break;
        }
    }

    static inline std::vector<std::string> got;
    static inline int frames = 0;
    static inline int headInk = 0;

    /// The pixels that differ from the background in a band around row y of the middle half.
    static int inkAround(int y) {
        const auto& img = D3D::getInstance()->getBackBuffer()->image();
        int n = 0;
        for (int row = y - 30; row < y + 30; ++row)
            for (int x = img.width / 4; x < img.width * 3 / 4; ++x)
                n += img.row(row)[x] != 0xFFF0F0F0u;
        return n;
    }
};

TEST(InputRunTest, ClickAndKeyReachTheScreenAndAltReturnGoesFullScreen) {
    E2E_SKIP_WITHOUT_SAMPLE_DATA();
    e2e::SampleRun run;
    TypingScreen::got.clear();
    TypingScreen::frames = 0;

    bool fullscreenAtEnd = false;
    std::size_t fontsAtEnd = 0;
    std::uint32_t widthAtEnd = 0;
    ShellFactories factories = e2e::SampleRun::factories([&]() -> std::unique_ptr<FrontEnd> {
        struct Watch final : FrontEnd {
            explicit Watch(std::function<void()> atEnd) : atEnd(std::move(atEnd)) {}
            ~Watch() override { atEnd(); }
            void update() override { screen.update(); }
            void render() override { screen.render(); }
            void buildMenu(int w) override { screen.buildMenu(w); }
            TypingScreen screen;
            std::function<void()> atEnd;
        };
        return std::make_unique<Watch>([&] {
            D3D* d3d = D3D::getInstance();
            // Full screen, with the display-mode box waiting for the player's answer.
            fullscreenAtEnd = d3d->isFullscreen() && d3d->hasConfirmationBox();
            fontsAtEnd = d3d->getFontManager() ? d3d->getFontManager()->getFonts().size() : 0;
            widthAtEnd = d3d->getWidth();
        });
    });
    EXPECT_EQ(runApplication(factories), 0);

    // A, then left Alt (no character) and Return.
    const std::vector<std::string> expected = {"click 300 200", "key 97", "key 0", "key 13"};
    EXPECT_EQ(TypingScreen::got, expected);
    EXPECT_EQ(TypingScreen::frames, 20);
    // The header's halo and text cover the middle of the upper half.
    EXPECT_GT(TypingScreen::headInk, 500);
    EXPECT_TRUE(fullscreenAtEnd);
    EXPECT_EQ(widthAtEnd, 1024u);
    EXPECT_EQ(fontsAtEnd, 13u);
    const std::string log = testsupport::readFile(run.work.file("Logs/DInput_Log.txt"));
    EXPECT_NE(log.find("DInput::initDInput   Input device erstellt!"), std::string::npos);
    EXPECT_NE(log.find("DInput::release   Input device freigegeben!"), std::string::npos);
}

} // namespace
