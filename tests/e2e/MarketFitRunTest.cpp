// The market window at the window sizes a player uses, played through the game's own input on the
// headless backend with the sample data: a player whose storehouse holds five kinds of goods (and
// whose cart carries five stacks) starts the second level (the first with goods to buy) and clicks
// the donkey cart, then loads one of each kind with the rows' +1 buttons. In the market window that
// opens every part lies inside the screen and within the window's painted border, and what the rows
// show stands apart: no row button lies over a goods box, a coin, a price or a count; no price runs
// into its coin; no count runs over the frame of its goods box; the buttons keep their whole face;
// and the goods boxes of neighbouring rows keep a gap. Its OK button closes the window and lets the
// level run on. With DW_MARKET_SHOTS set to a folder the window is written there as a PNG.
#include "core/Profil.h"
#include "core/ProfilManager.h"
#include "e2e/GameScreenPlayer.h"
#include "e2e/LevelFarmer.h"
#include "e2e/SampleRun.h"
#include "e2e/ScreenRects.h"
#include "e2e/TextWatch.h"
#include "game/GameTypes.h"
#include "gfx/Textur.h"
#include "platform/gpu/GpuTypes.h"
#include "platform/gpu/Resources.h"
#include "world/LevelItem.h"
#include "world/objects/Objekte.h"
#include "world/objects/Rohstoff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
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

/// The colour (0xAARRGGBB) of the texel at (x, y) of the picture; 0 when it cannot be read.
std::uint32_t texel(const Textur& t, int x, int y) {
    platform::gpu::Texture* texture = t.getTexture();
    if (!texture || x < 0 || y < 0 || x >= texture->width() || y >= texture->height())
        return 0;
    platform::gpu::LockedRect locked;
    const platform::Rect one{x, y, x + 1, y + 1};
    if (texture->lockRect(0, locked, &one, platform::gpu::kLockReadOnly) < 0 || !locked.bits)
        return 0;
    const std::uint32_t pixel = *static_cast<const std::uint32_t*>(locked.bits);
    texture->unlockRect(0);
    return pixel;
}

/// The frame a part draws around its face, along the middle row from the right edge, in the
/// part's pixels: the clear margin outside it and the run of texels of the frame's colour.
struct Frame {
    int margin = 0;
    int width = 0;
};
Frame frameOf(const Textur& part) {
    const platform::Rect r = part.getRect();
    const int y = (r.top + r.bottom) / 2;
    int x = r.right - 1;
    Frame f;
    while (x >= r.left && (texel(part, x, y) >> 24) < 128) {
        --x;
        ++f.margin;
    }
    if (x < r.left)
        return {};
    const std::uint32_t colour = texel(part, x, y);
    auto near = [colour](std::uint32_t c) {
        int d = 0;
        for (int shift = 0; shift < 24; shift += 8)
            d += std::abs(int((c >> shift) & 0xFFu) - int((colour >> shift) & 0xFFu));
        return d < 90;
    };
    while (x >= r.left && near(texel(part, x, y))) {
        --x;
        ++f.width;
    }
    return f;
}

/// The box of the part's visible texels stretched into the element's rectangle.
platform::Rect faceIn(const Textur& part, const platform::Rect& element) {
    const platform::Rect src = part.getRect();
    const int w = src.right - src.left;
    const int h = src.bottom - src.top;
    int left = w, top = h, right = 0, bottom = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (part.alphaAt(src.left + x, src.top + y) >= 16) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x + 1);
                bottom = std::max(bottom, y + 1);
            }
    if (right <= left || w <= 0 || h <= 0)
        return {};
    const float sx = float(element.right - element.left) / float(w);
    const float sy = float(element.bottom - element.top) / float(h);
    return {element.left + int(float(left) * sx), element.top + int(float(top) * sy),
            element.left + int(std::ceil(float(right) * sx)),
            element.top + int(std::ceil(float(bottom) * sy))};
}

class MarketOpener final : public e2e::GameScreenPlayer {
public:
    MarketOpener() {
        Profil* p = e2e::addPlayer("Trader", {"Dialog1"});
        // A cart and a storehouse of the last stage: five stacks, and room for five kinds.
        for (const char* upgrade : {"Roller", "Lager"}) {
            p->addUpgrade(upgrade);
            p->getUpgrade(upgrade)->level = 3;
        }
        makeGame();
    }

    /// The five kinds a player has grown and made by now.
    static inline const std::vector<std::string> kinds{"Papyrus", "Sugar cane", "Maize", "Paper", "Flour"};

    void render() override {
        e2e::Watch watch(watcher);
        drawGame();
        if (looking && --looking == 0) {
            e2e::measureTexts(*activeCanvas(), watcher.texts);
            if (const char* folder = std::getenv("DW_MARKET_SHOTS"))
                activeCanvas()->saveBackBuffer(std::string(folder) + "/market-" +
                                               std::to_string(activeCanvas()->getWidth()) + ".png");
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
            if (!stocked) {
                // What the player brought in before: two of each kind in the storehouse.
                stocked = true;
                for (const std::string& kind : kinds)
                    for (int n = 0; n < 2; ++n)
                        if (Rohstoff* item = world()->getRohstoffManager()->getRohstoff(kind);
                            item && !world()->storeItem(item)) {
                            delete item;
                            faults.push_back("the storehouse takes no " + kind);
                        }
                rest(4);
                return;
            }
            float x = 0.f;
            float y = 0.f;
            for (Objekte* o : world()->getBuildings())
                if (o->objektTyp == kTypRoller && !o->isBusy() && e2e::hitPoint(o, x, y)) {
                    click(x, y, 80);
                    steps.push_back("cart");
                    return;
                }
            return;
        }
        if (game->getState() == kLevelPaused && steps.size() == 2 && panel->getDesc().alpha >= 255.f) {
            // One of each kind onto the cart, a stack each.
            if (loaded < int(game->getStoreList().size())) {
                clickElement(gameId::kTakeOne + loaded, 8);
                ++loaded;
                return;
            }
            if (int(game->getSaleSlots().size()) != int(kinds.size()))
                faults.push_back("the cart carries " + std::to_string(game->getSaleSlots().size()) +
                                 " stacks, not one of each kind");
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
        struct DrawnCount {
            std::string text;
            platform::Rect at;
        };
        std::vector<DrawnCount> counts;
        for (const e2e::DrawnText& t : watcher.texts) {
            if ((t.font != "Normal" && t.font != "Dialog") || !overlaps(t.area, p))
                continue;
            const platform::Rect r = e2e::placedText(t.area, t.fit, t.format);
            if (!inRow(r))
                continue;
            shown.emplace_back(e2e::quoteText(t.text) + " " + showRect(r), r);
            if (t.font == "Normal")
                prices.push_back(r);
            else
                counts.push_back({e2e::quoteText(t.text), r});
        }
        // The total under the load column: its box as drawn and its caption and sum.
        std::vector<std::pair<std::string, platform::Rect>> total;
        if (GuiElement* column = panel.findById(gameId::kLoadColumn)) {
            const platform::Rect c = rectOf(column);
            const platform::Rect r{c.left - 40, c.bottom - 200, c.right + 40, c.bottom};
            if (const Textur* t = game->getGameTextures()[gameTex::kKaestchenGesamt])
                total.emplace_back("the total's box " + showRect(faceIn(*t, r)), faceIn(*t, r));
            for (const e2e::DrawnText& t : watcher.texts)
                if ((t.font == "Ingame_riesig" || t.font == "Ingame_Buttons") && t.area.left == r.left &&
                    t.area.right == r.right)
                    total.emplace_back(e2e::quoteText(t.text) + " " +
                                           showRect(e2e::placedText(t.area, t.fit, t.format)),
                                       e2e::placedText(t.area, t.fit, t.format));
            // Every stack on the cart shows whole: its box and count clear of the total.
            for (const platform::Rect& b : boxes)
                if (b.left >= c.left - 10 && b.right <= c.right + 10)
                    for (const auto& [what, t] : total)
                        if (overlaps(b, t))
                            faults.push_back("the stack " + showRect(b) + " lies under " + what);
            for (const DrawnCount& n : counts)
                if (n.at.left >= c.left - 10 && n.at.right <= c.right + 10)
                    for (const auto& [what, t] : total)
                        if (overlaps(n.at, t))
                            faults.push_back("the stack's count " + n.text + " " + showRect(n.at) +
                                             " runs into " + what);
        }
        shown.insert(shown.end(), total.begin(), total.end());
        for (const auto& [name, r] : buttons)
            for (const auto& [what, s] : shown)
                if (overlaps(r, s))
                    faults.push_back(name + " " + showRect(r) + " lies over " + what);
        for (const platform::Rect& t : prices)
            for (const platform::Rect& c : coins)
                if (overlaps(grown(t, 1), c))
                    faults.push_back("the price " + showRect(t) + " runs into the coin " + showRect(c));
        // The buttons keep their whole face inside the window's painted border.
        if (const Textur* sheet = game->getGameTextures()[gameTex::kSellGold]) {
            const int sheetW = sheet->getRect().right - sheet->getRect().left;
            const Frame frame = frameOf(*sheet);
            const int border = sheetW > 0 ? int(std::ceil(float(frame.margin + frame.width) *
                                                          float(p.right - p.left) / float(sheetW)))
                                          : 0;
            const platform::Rect inside = grown(p, -border);
            for (const auto& [name, r] : buttons) {
                GuiElement* e = panel.findById(std::stoi(name.substr(name.find(' ') + 1)));
                const Textur* face = e ? e->getDesc().texture : nullptr;
                const platform::Rect f = face ? faceIn(*face, r) : r;
                if (f.left < inside.left || f.top < inside.top || f.right > inside.right ||
                    f.bottom > inside.bottom)
                    faults.push_back(name + "'s face " + showRect(f) +
                                     " runs under the window's border, inside " + showRect(inside));
            }
        }
        // A count stands inside its goods box, clear of the box's frame.
        const int boxFrame = box ? frameOf(*box).width : 0;
        for (const DrawnCount& c : counts)
            for (const platform::Rect& b : boxes)
                if (overlaps(c.at, b)) {
                    const platform::Rect inner = grown(b, -boxFrame);
                    if (c.at.left < inner.left || c.at.top < inner.top || c.at.right > inner.right ||
                        c.at.bottom > inner.bottom)
                        faults.push_back("the count " + c.text + " " + showRect(c.at) +
                                         " runs over the frame of its goods box " + showRect(b));
                }
        for (std::size_t i = 0; i < boxes.size(); ++i)
            for (std::size_t j = i + 1; j < boxes.size(); ++j)
                if (overlaps(grown(boxes[i], 1), boxes[j]))
                    faults.push_back("the goods boxes " + showRect(boxes[i]) + " and " + showRect(boxes[j]) +
                                     " touch");
    }

    int looking = 0;
    bool stocked = false;
    int loaded = 0;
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
