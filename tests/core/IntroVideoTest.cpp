// The intro on a headless media graph in a window of the test: it ends at the end of the video
// without another pause, within one pass when Escape is held, and not at all when the file
// cannot be played; the main window's messages are handled while it runs.
#include "SoundTestSupport.h"
#include "core/Application.h"
#include "platform/backend/headless/HeadlessMedia.h"
#include "platform/backend/headless/HeadlessWindowBackend.h"
#include "platform/input/KeyCodes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace soundtest;
namespace media = platform::media;
namespace win = platform::window;

// Posted to the window before the intro starts; its procedure then ends the video.
constexpr std::uint32_t kEndVideo = 0x8001;
// Posted likewise; its procedure destroys the window and posts the quit message, as a close does.
constexpr std::uint32_t kCloseWindow = 0x8002;

class IntroTest : public HubFixture {
protected:
    void SetUp() override {
        HubFixture::SetUp();
        testsupport::writeFile(work.file("intro.wmv"), "stands in for a video");
        platform::headless::headlessWindow().setDesktopSize(800, 600);
        startHub();
        win::WindowSystem& ws = win::windowSystem();
        ws.registerClass(
            {"IntroTest", 0, [this](win::WindowHandle w, std::uint32_t m, std::uintptr_t, std::intptr_t) {
                 if (m == kEndVideo) {
                     ++endMessages;
                     media::completeAllHeadless();
                 }
                 if (m == kCloseWindow) {
                     win::windowSystem().destroyWindow(w);
                     win::windowSystem().postQuitMessage(0);
                 }
                 return std::intptr_t(0);
             }, nullptr});
        hub->setMainWindow(
            ws.createWindow("IntroTest", "intro", win::style::OverlappedWindow, 0, 0, 640, 480));
    }
    void TearDown() override {
        platform::headless::headlessWindow().releaseAllKeys();
        HubFixture::TearDown();
    }
    int endMessages = 0;
};

TEST_F(IntroTest, EndsAtItsEndOrWithinOnePassOfEscape) {
    struct Case {
        const char* name;
        const char* file;
        bool escape;
        bool endMessage;
        HRESULT result;
        std::uint32_t millis;
        bool ran;
    };
    const Case cases[] = {
        // The end is seen in the first pass, after its messages, with no pause.
        {"end", "intro.wmv", false, true, S_OK, 0, true},
        // Escape is looked at after the pass's pause.
        {"escape", "intro.wmv", true, false, S_OK, 100, true},
        {"missing", "none.wmv", true, false, media::kErrorFileNotFound, 0, false},
    };
    for (const Case& c : cases) {
        media::clearHeadlessCalls();
        platform::headless::headlessWindow().setKeyDown(platform::input::key::Escape, c.escape);
        if (c.endMessage)
            win::windowSystem().postMessage(hub->getMainWindow(), kEndVideo, 0, 0);
        const std::uint32_t before = platform::clock().tickCount();
        EXPECT_EQ(playVideo(c.file, hub), c.result) << c.name;
        EXPECT_EQ(platform::clock().tickCount() - before, c.millis) << c.name;
        const auto calls = media::headlessCalls();
        EXPECT_EQ(count(calls, "run"), c.ran ? 1 : 0) << c.name;
        if (c.ran) {
            EXPECT_EQ(count(calls, "window 0 0 800 600"), 1) << c.name;
            EXPECT_EQ(calls.back(), "stop") << c.name;
        }
    }
    EXPECT_EQ(endMessages, 1);
}

TEST_F(IntroTest, EndsWithinOnePassWhenThePlayerClosesTheWindow) {
    media::clearHeadlessCalls();
    win::windowSystem().postMessage(hub->getMainWindow(), kCloseWindow, 0, 0);
    const std::uint32_t before = platform::clock().tickCount();
    EXPECT_EQ(playVideo("intro.wmv", hub), S_OK);
    EXPECT_EQ(platform::clock().tickCount() - before, 100u);
    EXPECT_EQ(media::headlessCalls().back(), "stop");
}

} // namespace
