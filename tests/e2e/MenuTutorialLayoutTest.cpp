// The menu's first-start tutorial with the sample data and the real fonts, at the window sizes a
// player is likely to pick: every arrow's tip lies on or at the edge of the button its step points
// at, and stays on that button's words and pictures, on no other element, wherever the arrow stands
// in its swing (only at the near end may it stop just short, touching them), and every box of
// every step, with its frame, and the avatar beside it stay on the screen, leave the greater part
// of the screen free, and cover no button of the window, the one the step points at least of all.
#include "core/Application.h"
#include "core/Engine.h"
#include "core/Profil.h"
#include "core/ProfilManager.h"
#include "e2e/SampleRun.h"
#include "e2e/TutorialFrames.h"
#include "frontend/MainMenu.h"
#include "gfx/Canvas.h"
#include "gfx/D3D.h"
#include "gfx/Textur.h"
#include "ui/GuiElement.h"
#include "ui/TutorialManager.h"
#include "ui/TutorialPainter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using e2e::FrameRecorder;
using e2e::overlaps;
using e2e::show;

// Opens each window that has a dialog, walks through its steps and writes down what is wrong.
class LayoutLooker final : public FrontEnd {
public:
    void update() override {
        if (TutorialManager* overlay = Engine::getInstance()->getTutorialManager()) {
            auto recorder = std::make_unique<FrameRecorder>();
            frames = recorder.get();
            frames->avatar = overlay->getAvatar();
            frames->arrow = overlay->getArrow();
            overlay->setPainter(std::move(recorder));
            for (int window :
                 {MainMenuWindow::kNewProfile, MainMenuWindow::kProfileList, MainMenuWindow::kMainMenu})
                look(*overlay, window);
        }
        Engine::getInstance()->setRunning(false);
    }
    void render() override { menu.render(); }
    void buildMenu(int w) override { menu.buildMenu(w); }

    static inline std::vector<std::string> faults;
    static inline int stepsSeen = 0;

private:
    void look(TutorialManager& overlay, int window) {
        overlay.clear();
        overlay.update(2.0);
        if (window == MainMenuWindow::kProfileList && !ProfilManager::getInstance()->getActiveProfil()) {
            // The list's tip comes once the player has made a profile: its Done button shows then.
            Profil* p = ProfilManager::getInstance()->addProfil(std::make_unique<Profil>(), true);
            p->name = "Player";
            menu.showProfileList();
        }
        menu.showWindow(window);
        const int width = D3D::getInstance()->getWidth();
        const int height = D3D::getInstance()->getHeight();
        GuiElement* root = menu.getWindow(window);
        for (int n = 0; overlay.getRunningStep() && n < 20; ++n) {
            const TutorialStep& step = *overlay.getRunningStep();
            const std::string where = "window " + std::to_string(window) + " step " + std::to_string(n) +
                                      " (" + step.text.substr(0, 24) + "...) at " + std::to_string(width) +
                                      "x" + std::to_string(height) + ": ";
            ++stepsSeen;
            frames->frames.clear();
            frames->arrows.clear();
            overlay.draw();
            GuiElement* target = step.findTarget();
            // What the step points at as the player sees it: the words and pictures its button draws.
            e2e::StepTarget targetBox;
            const bool hasTarget = e2e::stepTarget(step, targetBox.box);
            if (Canvas* canvas = activeCanvas(); target && canvas) {
                targetBox.pixels = e2e::drawnPixels(*canvas, *target);
                targetBox.box = targetBox.pixels.box;
                if (targetBox.pixels.empty())
                    faults.push_back(where + "the button it points at draws nothing");
            }
            for (const std::string& f :
                 e2e::stepLayoutFaults(frames->frames, frames->arrows, hasTarget ? &targetBox : nullptr, {},
                                       width, height, where))
                faults.push_back(f);
            for (const platform::Rect& box : frames->frames) {
                if (double(box.right - box.left) * (box.bottom - box.top) > 0.25 * width * height)
                    faults.push_back(where + "the box " + show(box) +
                                     " covers more than a quarter of the screen");
                for (GuiElement* e : root ? root->collect() : std::vector<GuiElement*>{}) {
                    if (e == root || e == target || !e->getBehaviour().visible)
                        continue;
                    const platform::Rect er = e2e::rectOf(e);
                    if (overlaps(box, er))
                        faults.push_back(where + "the box " + show(box) + " covers element " +
                                         std::to_string(e->getDesc().id) + " at " + show(er));
                }
            }
            // Over its whole swing, the arrow's tip stays on the words and pictures of the button
            // the step points at, and on no other element the menu's mouse test finds.
            if (target && !frames->arrows.empty()) {
                const auto look = [&](platform::Vec2 p) {
                    e2e::ClickLook seen;
                    if (GuiElement* e = e2e::elementAt(menu, p);
                        e && e->getParent() && !e2e::isWithin(e, target))
                        seen.others.push_back("element " + std::to_string(e->getDesc().id));
                    seen.onTarget = targetBox.pixels.near(p, 0);
                    seen.touchesTarget = targetBox.pixels.near(p, e2e::kTipReach);
                    return seen;
                };
                for (const std::string& f : e2e::swingFaults(e2e::swingOf(overlay, step), look, where))
                    faults.push_back(f);
            }
            // The arrow leaves the words and pictures of the window's other buttons in view.
            for (GuiElement* e : root ? root->collect() : std::vector<GuiElement*>{}) {
                Canvas* canvas = activeCanvas();
                if (e == root || e == target || !e->getBehaviour().visible || !canvas ||
                    frames->arrows.empty())
                    continue;
                const e2e::DrawnPixels drawn = e2e::drawnPixels(*canvas, *e);
                for (const e2e::DrawnArrow& a : frames->arrows)
                    if (!drawn.empty() && overlaps(a.box, drawn.box))
                        faults.push_back(where + "the arrow " + show(a.box) + " covers element " +
                                         std::to_string(e->getDesc().id) + ", drawn in " + show(drawn.box));
            }
            if (frames->frames.empty())
                faults.push_back(where + "no box drawn");
            if (const char* folder = std::getenv("DW_LAYOUT_SHOTS")) {
                // The window with the step as a player sees it, faded in, as a PNG.
                overlay.update(1.0);
                overlay.update(1.0);
                menu.render();
                if (Canvas* canvas = activeCanvas())
                    canvas->saveBackBuffer(std::string(folder) + "/menu-" + std::to_string(width) + "-" +
                                           std::to_string(window) + "-" + std::to_string(n) + ".png");
            }
            overlay.onClick();
        }
    }

    MainMenu menu;
    FrameRecorder* frames = nullptr;
};

class MenuTutorialLayout : public e2e::WindowSizeTest {};

TEST_P(MenuTutorialLayout, EveryBoxStaysOnTheScreenBesideItsButton) {
    E2E_SKIP_WITHOUT_SAMPLE_DATA();
    expectLookedAtWithoutFault<LayoutLooker>(LayoutLooker::stepsSeen, 5,
                                             "the first start, the list and the main menu");
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, MenuTutorialLayout,
                         ::testing::Values(e2e::WindowSize{800, 600}, e2e::WindowSize{1024, 768},
                                           e2e::WindowSize{1280, 1024}, e2e::WindowSize{1920, 1080}),
                         e2e::windowSizeName);

} // namespace
