// The market window in the smallest window, played through the game's own input on the headless
// backend with the sample data: at 800 x 600 the player starts the first level, clicks the donkey
// cart, and the market window that opens lies inside the screen with all its parts, leaves the
// HUD's seed buttons and menu button clear, and its OK button closes it and lets the level run on.
#include "core/Profil.h"
#include "core/ProfilManager.h"
#include "e2e/GameScreenPlayer.h"
#include "e2e/LevelFarmer.h"
#include "e2e/SampleRun.h"
#include "e2e/ScreenRects.h"
#include "world/LevelItem.h"
#include "world/objects/Objekte.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using e2e::overlaps;
using e2e::rectOf;

class MarketOpener final : public e2e::GameScreenPlayer {
public:
    MarketOpener() {
        e2e::addPlayer("Newcomer", {"Dialog1"});
        makeGame();
    }

    static inline std::vector<std::string> steps;
    static inline std::vector<std::string> faults;

protected:
    void play() override {
        if (gaveUpAfter(3000, faults, "the run got stuck"))
            return;
        if (game->getState() == kLevelSelection && steps.empty()) {
            clickMarker(*game->getTutorialItems().front(), 20);
            steps.push_back("marker");
            return;
        }
        if (game->getShownWindow() == gameWindow::kLevelStart) {
            clickElement(gameId::kLevelStartOk, 40);
            return;
        }
        GuiElement* panel = game->getMarketPanel();
        if (game->getState() == kLevelRunning && world() && steps.size() == 1) {
            for (Objekte* o : world()->getBuildings()) {
                float x = 0.f;
                float y = 0.f;
                if (o->objektTyp == kTypRoller && e2e::hitPoint(o, x, y)) {
                    click(x, y, 80);
                    steps.push_back("cart");
                    return;
                }
            }
            faults.push_back("no cart to click");
            finish();
            return;
        }
        if (game->getState() == kLevelPaused && steps.size() == 2 && panel->getDesc().alpha >= 255.f) {
            steps.push_back("market open");
            lookAtTheWindow(*panel);
            clickElement(gameId::kMarketOk, 60);
            return;
        }
        if (steps.size() == 3 && game->getState() == kLevelRunning) {
            steps.push_back("level runs on");
            finish();
        }
    }

private:
    void lookAtTheWindow(GuiElement& panel) {
        const int w = activeCanvas()->getWidth();
        const int h = activeCanvas()->getHeight();
        std::vector<platform::Rect> buttons;
        for (int id :
             {gameId::kSeedPapyrus, gameId::kSeedZuckerrohr, gameId::kSeedMais, gameId::kPauseButton})
            if (GuiElement* b = element(id); b && b->getBehaviour().visible)
                buttons.push_back(rectOf(b));
        std::function<void(GuiElement*)> walk = [&](GuiElement* e) {
            const platform::Rect r = rectOf(e);
            if (r.left < 0 || r.top < 0 || r.right > w || r.bottom > h)
                faults.push_back("element " + std::to_string(e->getDesc().id) + " leaves the screen");
            // The panel's picture leaves notches for the HUD's buttons; its parts must too.
            if (e != &panel)
                for (const platform::Rect& b : buttons)
                    if (overlaps(r, b) && e->getDesc().id != gameId::kLoadColumn)
                        faults.push_back("element " + std::to_string(e->getDesc().id) +
                                         " lies over a HUD button");
            for (GuiElement* c : e->getChildren())
                walk(c);
        };
        walk(&panel);
    }
};

TEST(MarketFitRun, At800x600TheMarketFitsLeavesTheHudButtonsClearAndItsOkWorks) {
    E2E_SKIP_WITHOUT_SAMPLE_DATA();
    e2e::SampleRun run;
    ASSERT_TRUE(run.setWindowSize(800, 600));
    MarketOpener::steps.clear();
    MarketOpener::faults.clear();
    ASSERT_EQ(e2e::SampleRun::run<MarketOpener>(), 0);
    EXPECT_EQ(MarketOpener::steps,
              (std::vector<std::string>{"marker", "cart", "market open", "level runs on"}));
    EXPECT_TRUE(MarketOpener::faults.empty()) << testing::PrintToString(MarketOpener::faults);
}

} // namespace
