#pragma once
// The level-world tests: a headless device of 1024 x 768 (pictures load), the frame timer stepped
// on the manual clock, a recording canvas over the device's, trees parsed from text, animations
// with frames of a chosen size, and a recording owner for the Level.
#include "gfx/GfxTestSupport.h"
#include "support/RecordingCanvas.h"

#include "core/DInput.h"
#include "core/FrameTimer.h"
#include "core/Node.h"
#include "gfx/Animation.h"
#include "gfx/Textur.h"
#include "platform/base/CRuntime.h"
#include "platform/base/Clock.h"
#include "world/LevelOwner.h"

#include <memory>
#include <string>
#include <vector>

namespace worldtest {

/// A LevelOwner that records what the Level asks of it.
class RecordingOwner : public LevelOwner {
public:
    int getGameState() const override { return state; }
    void setGameState(int s) override { state = s; }
    GuiElement* getQuestionPanel() override { return questionPanel; }
    void showTutorialDialog(const std::string& name) override { tutorials.push_back(name); }
    void createLoadingScreen(int steps) override { loadingScreens.push_back(steps); }
    void loadingStep(const std::string& caption, int increment) override {
        captions.push_back(caption);
        stepsTaken += increment;
    }
    void openSaleDialog(std::vector<Rohstoff*>* stored) override {
        ++saleDialogs;
        saleList = stored;
    }
    bool hasOwnCursor() override { return ownCursor; }

    int state = 1;
    GuiElement* questionPanel = nullptr;
    std::vector<std::string> tutorials;
    std::vector<int> loadingScreens;
    std::vector<std::string> captions;
    int stepsTaken = 0;
    int saleDialogs = 0;
    std::vector<Rohstoff*>* saleList = nullptr;
    bool ownCursor = true;
};

class WorldTest : public gfxtest::GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        platform::crtSrand(1);
        startDevice(gfxtest::displayConfig("\"1024\" \"768\"", "\"60\" \"22\"", "\"0\""));
        canvas = std::make_unique<testsupport::RecordingCanvas>(1024, 768);
        timer()->tick();
        moveMouse(0, 0);
    }
    void TearDown() override {
        canvas.reset();
        GfxTest::TearDown();
    }

    static FrameTimer* timer() { return Engine::getInstance()->getFrameTimer(); }
    /// Makes the next frame time exactly seconds.
    static void setFrameTime(double seconds) {
        timer()->tick();
        platform::manualClock().advanceMillis(seconds * 1000.0);
        timer()->tick();
    }
    static Mouse* mouse() { return DInput::getInstance()->getMouse(); }
    static void moveMouse(float x, float y) {
        mouse()->x = x;
        mouse()->y = y;
    }

    /// A tree parsed from the text of one root node.
    static std::unique_ptr<Node> tree(const std::string& root) {
        std::unique_ptr<Node> node = Node::parse("<>\n \t</>\n" + root + "\n");
        EXPECT_NE(node, nullptr) << root;
        return node;
    }

    /// Stores an animation of frames frames of w x h (looping at speed fps) in the manager.
    Animation* addAnimation(AnimationManager& store, const std::string& name, int w, int h, int frames = 1,
                            double fps = 0.0, int type = playType::kLoop) {
        auto list = std::make_unique<AnimationFrames>(name + "_frames");
        for (int i = 0; i < frames; ++i)
            list->insertFrame(AnimFrame{&picture, platform::Rect{i * w, 0, (i + 1) * w, h}, i});
        AnimationFrames* stored = store.addFrames(std::move(list));
        auto a = std::make_unique<Animation>();
        a->name = name;
        a->frames = stored;
        for (int i = 0; i < frames; ++i)
            a->order.push_back(i);
        a->speed = fps;
        a->type = type;
        return store.addAnimation(std::move(a));
    }

    std::vector<std::string> lines(const std::string& prefix) const { return canvas->linesStarting(prefix); }
    std::string gameLog() const { return log("Game_Log.txt"); }

    /// A picture that stands for every frame (no texture behind it).
    Textur picture;
    std::unique_ptr<testsupport::RecordingCanvas> canvas;
};

} // namespace worldtest
