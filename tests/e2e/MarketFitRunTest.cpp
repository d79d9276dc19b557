// The market window at the window sizes a player uses, played through the game's own input on the
// headless backend with the sample data: the player starts the second level (the first with goods
// to buy), sows, waters and harvests papyrus and stores it, then clicks the donkey cart. In the
// market window that opens every part lies inside the screen and the panel, and what the rows show
// stands apart: no row button lies over a goods box, a coin, a price or a count; no price runs into
// its coin; and the goods boxes of neighbouring rows keep a gap. Its OK button closes the window and
// lets the level run on.
#include "core/Profil.h"
#include "core/ProfilManager.h"
#include "e2e/GameScreenPlayer.h"
#include "e2e/LevelFarmer.h"
#include "e2e/SampleRun.h"
#include "e2e/ScreenRects.h"
#include "e2e/TextWatch.h"
#include "game/GameTypes.h"
#include "world/LevelItem.h"
#include "world/objects/Objekte.h"
#include "world/objects/Rohstoff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using e2e::overlaps;
using e2e::rectOf;
using e2e::showRect;

e2e::WatchingCanvas watcher;

/// The rectangle grown by d pixels on every side.
platform::Rect grown(const platform::Rect& r, int d) {
    return {r.left - d, r.top - d, r.right + d, r.bottom + d};
}

class MarketOpener final : public e2e::GameScreenPlayer {
public:
    MarketOpener() {
        e2e::addPlayer("Newcomer", {"Dialog1"});
        makeGame();
    }

    void render() override {
        e2e::Watch watch(watcher);
        drawGame();
        if (looking && --looking == 0) {
            e2e::measureTexts(*activeCanvas(), watcher.texts);
            lookAtTheWindow(*game->getMarketPanel());
        }
    }

    static inline std::vector<std::string> steps;
    static inline std::vector<std::string> faults;
    static inline int looked = 0;

protected:
    void play() override {
        if (gaveUpAfter(8000, faults, "the run got stuck"))
            return;
        if (game->getState() == kLevelSelection && steps.empty()) {
            for (const auto& item : game->getLevelItems())
                if (item->name == "Level 2") {
                    // A profile that has come this far: the second level is open to it.
                    item->playable = 1;
                    clickMarker(*item, 20);
                    e2e::noteStep(steps, "marker");
                    return;
                }
            faults.push_back("no marker of the second level");
            finish();
            return;
        }
        if (game->getShownWindow() == gameWindow::kLevelStart) {
            clickElement(gameId::kLevelStartOk, 40);
            return;
        }
        GuiElement* panel = game->getMarketPanel();
        if (game->getState() == kLevelRunning && world() && steps.size() == 1) {
            if (game->getToolMode() != 1) {
                clickElement(gameId::kSeedPapyrus);
                return;
            }
            float x = 0.f;
            float y = 0.f;
            if (world()->countStored("Papyrus") == 0) {
                for (Rohstoff* g : world()->getGoods())
                    if (e2e::hitPoint(g, x, y)) {
                        click(x, y);
                        return;
                    }
                if (const e2e::FarmMove m = e2e::fieldWork(*world()))
                    e2e::carryOut(*game, m);
                rest(4);
                return;
            }
            for (Objekte* o : world()->getBuildings())
                if (o->objektTyp == kTypRoller && !o->isBusy() && e2e::hitPoint(o, x, y)) {
                    click(x, y, 80);
                    steps.push_back("cart");
                    return;
                }
            return;
        }
        if (game->getState() == kLevelPaused && steps.size() == 2 && panel->getDesc().alpha >= 255.f) {
            steps.push_back("market open");
            looking = 2;
            rest(4);
            return;
        }
        if (steps.size() == 3 && looking == 0) {
            clickElement(gameId::kMarketOk, 60);
            steps.push_back("ok");
            return;
        }
        if (steps.size() == 4 && game->getState() == kLevelRunning) {
            steps.push_back("level runs on");
            finish();
        }
    }

private:
    void lookAtTheWindow(GuiElement& panel) {
        ++looked;
        const int w = activeCanvas()->getWidth();
        const int h = activeCanvas()->getHeight();
        const platform::Rect p = rectOf(&panel);
        if (p.left < 0 || p.top < 0 || p.right > w || p.bottom > h)
            faults.push_back("the panel " + showRect(p) + " leaves the screen");
        if (game->getStoreList().empty() || game->getBuyList().empty())
            faults.push_back("the window shows no store row or no buy row");
        std::vector<std::pair<std::string, platform::Rect>> buttons;
        // The rows and the load column, with the boxes that stand a little over their left edge.
        std::vector<platform::Rect> rows;
        std::function<void(GuiElement*)> walk = [&](GuiElement* e) {
            const platform::Rect r = rectOf(e);
            const int id = e->getDesc().id;
            if (e != &panel && (r.left < p.left || r.top < p.top || r.right > p.right || r.bottom > p.bottom))
                faults.push_back("element " + std::to_string(id) + " " + showRect(r) + " leaves the panel");
            if (e != &panel && e->getDesc().texture)
                buttons.emplace_back("button " + std::to_string(id), r);
            if (id == gameId::kLoadColumn ||
                (id >= gameId::kStoreRow && id < gameId::kStoreRow + gameId::kRowRange) ||
                (id >= gameId::kBuyRow && id < gameId::kBuyRow + gameId::kRowRange))
                rows.push_back(grown(r, 10));
            for (GuiElement* c : e->getChildren())
                walk(c);
        };
        walk(&panel);

        // What the rows show: the goods boxes and the coins as drawn (their opaque pixels), and the
        // prices and counts where their measured text lies (the HUD under the window is left out).
        auto inRow = [&](const platform::Rect& r) {
            return std::any_of(rows.begin(), rows.end(), [&](const platform::Rect& row) {
                return r.left >= row.left && r.top >= row.top && r.right <= row.right &&
                       r.bottom <= row.bottom;
            });
        };
        const Textur* box = game->getGameTextures()[gameTex::kKaestchenGold];
        const Textur* coin = game->getGameTextures()[gameTex::kGold];
        std::vector<std::pair<std::string, platform::Rect>> shown;
        std::vector<platform::Rect> boxes;
        std::vector<platform::Rect> coins;
        for (const e2e::DrawnSprite& s : watcher.sprites) {
            if (s.textur != box && s.textur != coin)
                continue;
            const platform::Rect r = e2e::opaqueRect(s);
            if (!inRow(r))
                continue;
            (s.textur == box ? boxes : coins).push_back(r);
            shown.emplace_back(s.textur == box ? "the goods box " + showRect(r) : "the coin " + showRect(r),
                               r);
        }
        std::vector<platform::Rect> prices;
        for (const e2e::DrawnText& t : watcher.texts) {
            if ((t.font != "Normal" && t.font != "Dialog") || !overlaps(t.area, p))
                continue;
            const platform::Rect r = e2e::placedText(t.area, t.fit, t.format);
            if (!inRow(r))
                continue;
            shown.emplace_back(e2e::quoteText(t.text) + " " + showRect(r), r);
            if (t.font == "Normal")
                prices.push_back(r);
        }
        for (const auto& [name, r] : buttons)
            for (const auto& [what, s] : shown)
                if (overlaps(r, s))
                    faults.push_back(name + " " + showRect(r) + " lies over " + what);
        for (const platform::Rect& t : prices)
            for (const platform::Rect& c : coins)
                if (overlaps(grown(t, 1), c))
                    faults.push_back("the price " + showRect(t) + " runs into the coin " + showRect(c));
        for (std::size_t i = 0; i < boxes.size(); ++i)
            for (std::size_t j = i + 1; j < boxes.size(); ++j)
                if (overlaps(grown(boxes[i], 1), boxes[j]))
                    faults.push_back("the goods boxes " + showRect(boxes[i]) + " and " + showRect(boxes[j]) +
                                     " touch");
    }

    int looking = 0;
};

class MarketFitRun : public e2e::WindowSizeTest {};

TEST_P(MarketFitRun, TheMarketsRowsStandApartInsideTheWindowAndItsOkWorks) {
    E2E_SKIP_WITHOUT_SAMPLE_DATA();
    e2e::SampleRun run;
    const auto [width, height] = GetParam();
    ASSERT_TRUE(run.setWindowSize(width, height));
    MarketOpener::steps.clear();
    MarketOpener::faults.clear();
    MarketOpener::looked = 0;
    ASSERT_EQ(e2e::SampleRun::run<MarketOpener>(), 0);
    EXPECT_EQ(MarketOpener::steps,
              (std::vector<std::string>{"marker", "cart", "market open", "ok", "level runs on"}));
    EXPECT_EQ(MarketOpener::looked, 1);
    EXPECT_TRUE(MarketOpener::faults.empty()) << testing::PrintToString(MarketOpener::faults);
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, MarketFitRun,
                         ::testing::Values(e2e::WindowSize{800, 600}, e2e::WindowSize{1024, 768},
                                           e2e::WindowSize{1920, 1080}),
                         e2e::windowSizeName);

} // namespace
