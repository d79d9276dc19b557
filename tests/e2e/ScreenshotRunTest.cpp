// Pictures of what a player sees, taken from the back buffer of whole-program runs at the
// smallest window size, the design size and a wide one: the main menu, the opening story, the selection map,
// the card shop, a running level with its HUD, the market window and the won window. Each is written as a PNG
// under the build folder ("screenshots/") for people to look at, and each must be covered up to its edges: a
// border row or column of black means a background that does not reach the back buffer's edge. The HUD's
// level name and the market window's buttons and total box are checked to stand apart and inside, and the
// map's and the level's backdrops to keep their shapes in proportion, inside the screen and off the
// level markers, over a ground that covers the screen.
#include "e2e/CampaignPlayer.h"
#include "e2e/SampleRun.h"

#include "frontend/MainMenu.h"
#include "game/GameTypes.h"
#include "platform/base/Files.h"
#include "platform/gpu/Image.h"
#include "ui/Background.h"
#include "ui/BackgroundItem.h"
#include "world/Level.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <ostream>

namespace {

using e2e::CampaignPlayer;

struct Shot {
    std::vector<std::uint32_t> pixels;
    int width = 0;
    int height = 0;
};

Shot grab() {
    Shot s;
    if (Canvas* c = activeCanvas())
        c->readBackBuffer(s.pixels, s.width, s.height);
    return s;
}

bool black(std::uint32_t argb) {
    return (argb & 0x00F0F0F0u) == 0;
}

/// The border lines (outermost two rows and columns on each side) of which more than half is black.
std::vector<std::string> uncoveredBorders(const Shot& s) {
    std::vector<std::string> out;
    auto at = [&](int x, int y) { return s.pixels[std::size_t(y) * std::size_t(s.width) + std::size_t(x)]; };
    for (int y : {0, 1, s.height - 2, s.height - 1}) {
        int n = 0;
        for (int x = 0; x < s.width; ++x)
            n += black(at(x, y));
        if (n * 2 > s.width)
            out.push_back("row " + std::to_string(y));
    }
    for (int x : {0, 1, s.width - 2, s.width - 1}) {
        int n = 0;
        for (int y = 0; y < s.height; ++y)
            n += black(at(x, y));
        if (n * 2 > s.height)
            out.push_back("column " + std::to_string(x));
    }
    return out;
}

void writePng(const Shot& s, const std::string& name) {
    std::vector<std::uint8_t> png;
    if (!platform::gpu::encodePng(s.pixels.data(), s.width, s.height, s.width, false, png))
        return;
    const std::filesystem::path dir = std::filesystem::path(DW_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    platform::writeFileAtomic((dir / (name + ".png")).string(),
                              std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
}

/// The main menu alone, photographed after it has settled.
class MenuCamera final : public FrontEnd {
public:
    void update() override {
        screen.update();
        if (++frame == 90) {
            platform::headless::headlessWindow().injectMessage(Engine::getInstance()->getMainWindow(),
                                                               platform::window::msg::Destroy, 0, 0);
        }
    }
    void render() override {
        screen.render();
        if (frame == 80)
            shot = grab();
    }
    void buildMenu(int w) override { screen.buildMenu(w); }

    MainMenu screen;
    int frame = 0;
    static inline Shot shot;
};

platform::Rect rectOf(GuiElement* e) {
    const GuiRect& r = e->getRect();
    return {int(r.x), int(r.y), int(r.x) + r.width, int(r.y) + r.height};
}

bool overlap(const platform::Rect& a, const platform::Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

std::string show(const platform::Rect& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) +
           "," + std::to_string(r.bottom) + ")";
}

/// What of the open market window's OK and Cancel buttons, its total box and each row's pair of
/// buttons overlaps another or leaves the panel.
std::vector<std::string> marketSlips(GuiElement* panel) {
    std::vector<std::pair<std::string, platform::Rect>> parts;
    GuiElement* ok = panel->findById(gameId::kMarketOk);
    GuiElement* cancel = panel->findById(gameId::kMarketCancel);
    GuiElement* column = panel->findById(gameId::kLoadColumn);
    if (!ok || !cancel || !column)
        return {"the window lacks OK, Cancel or its load column"};
    parts.emplace_back("OK", rectOf(ok));
    parts.emplace_back("Cancel", rectOf(cancel));
    // The total box is drawn over the bottom 200 pixels of the load column, 40 wider each side.
    const platform::Rect c = rectOf(column);
    parts.emplace_back("total", platform::Rect{c.left - 40, c.bottom - 200, c.right + 40, c.bottom});
    std::vector<std::string> out;
    auto apart = [&](const std::vector<std::pair<std::string, platform::Rect>>& list) {
        for (std::size_t i = 0; i < list.size(); ++i)
            for (std::size_t j = i + 1; j < list.size(); ++j)
                if (overlap(list[i].second, list[j].second))
                    out.push_back(list[i].first + " " + show(list[i].second) + " overlaps " + list[j].first +
                                  " " + show(list[j].second));
    };
    apart(parts);
    for (int i = 0; i < gameId::kRowRange; ++i)
        for (auto [first, second] : {std::pair{gameId::kTakeOne, gameId::kTakeAll},
                                     std::pair{gameId::kOrderMore, gameId::kOrderLess}}) {
            GuiElement* a = panel->findById(first + i);
            GuiElement* b = panel->findById(second + i);
            if (!a || !b)
                continue;
            const std::string row = " of row " + std::to_string(i);
            parts.emplace_back(std::to_string(first) + row, rectOf(a));
            parts.emplace_back(std::to_string(second) + row, rectOf(b));
            apart({{std::to_string(first) + row, rectOf(a)}, {std::to_string(second) + row, rectOf(b)}});
        }
    const platform::Rect p = rectOf(panel);
    for (const auto& [name, r] : parts)
        if (r.left < p.left || r.top < p.top || r.right > p.right || r.bottom > p.bottom)
            out.push_back(name + " " + show(r) + " leaves the panel " + show(p));
    return out;
}

/// Every level name of the list, as the HUD writes it at the top right, must end at least a few
/// pixels (beyond its halo) inside the back buffer's right edge.
std::vector<std::string> levelNameSlips(Game& game) {
    std::vector<std::string> out;
    Canvas* canvas = activeCanvas();
    if (!canvas)
        return {"no canvas"};
    const int W = canvas->getWidth();
    const int H = canvas->getHeight();
    const platform::Rect area{int(0.9 * W), 0, W, int(0.1 * H)};
    for (const auto* list : {&game.getTutorialItems(), &game.getLevelItems()})
        for (const auto& item : *list) {
            const platform::Rect fit = canvas->measureText("Normal", item->name, area, 0x400 | 0x15);
            const int margin = (area.width() - fit.width()) / 2;
            if (margin < 4 || fit.height() > area.height())
                out.push_back("\"" + item->name + "\" needs " + std::to_string(fit.width()) + " x " +
                              std::to_string(fit.height()) + " in " + show(area));
        }
    return out;
}

/// A backdrop's first item is the ground, stretched over the whole back buffer; every later item is a
/// shape of its own that keeps its proportions (equal scales) and lies inside the back buffer and
/// clear of the given rectangles (the map's level markers, drawn under it).
std::vector<std::string> backdropSlips(const Background* bg,
                                       const std::vector<platform::Rect>& keepClear = {}) {
    Canvas* canvas = activeCanvas();
    if (!bg || !canvas || bg->getItems().empty())
        return {"no backdrop"};
    const int W = canvas->getWidth();
    const int H = canvas->getHeight();
    std::vector<std::string> out;
    const auto& items = bg->getItems();
    const platform::Rect ground = items[0]->getRect();
    if (ground.left > 0 || ground.top > 0 || ground.right < W || ground.bottom < H)
        out.push_back("the ground " + items[0]->name + " " + show(ground) + " leaves screen edges bare");
    for (std::size_t i = 1; i < items.size(); ++i) {
        const BackgroundItem& item = *items[i];
        const platform::Rect r = item.getRect();
        if (std::abs(item.scaleX - item.scaleY) > 1e-4f * item.scaleY)
            out.push_back(item.name + " is drawn out of shape, scale " + std::to_string(item.scaleX) + " x " +
                          std::to_string(item.scaleY));
        if (r.left < 0 || r.top < 0 || r.right > W || r.bottom > H)
            out.push_back(item.name + " " + show(r) + " leaves the screen");
        for (const platform::Rect& k : keepClear)
            if (overlap(r, k))
                out.push_back(item.name + " " + show(r) + " covers " + show(k));
    }
    return out;
}

/// The rectangles of every level marker of the map, hidden ones too (they show once unlocked).
std::vector<platform::Rect> markerRects(Game& game) {
    std::vector<platform::Rect> out;
    for (const auto* list : {&game.getTutorialItems(), &game.getLevelItems()})
        for (const auto& item : *list) {
            const float w = float(item->firstFrame.right - item->firstFrame.left) * item->scale.x;
            const float h = float(item->firstFrame.bottom - item->firstFrame.top) * item->scale.y;
            out.push_back({int(item->position.x), int(item->position.y), int(item->position.x + w),
                           int(item->position.y + h)});
        }
    return out;
}

struct Mode {
    int width;
    int height;
};

void PrintTo(const Mode& m, std::ostream* os) {
    *os << m.width << " x " << m.height;
}

class Screenshots : public ::testing::TestWithParam<Mode> {};

TEST_P(Screenshots, EveryScreenIsCoveredToItsEdges) {
    if (!e2e::sampleDataBuilt())
        GTEST_SKIP() << "sample data not built (make data)";
    const Mode mode = GetParam();
    const std::string size = std::to_string(mode.width) + "x" + std::to_string(mode.height);
    e2e::SampleRun run;
    testsupport::writeFile(run.appData.file("Dunewick/config.cfg"),
                           "<>\n \t</>\n<Config>\n\t<Display>\n\t\t<Resolution> \"" +
                               std::to_string(mode.width) + "\" \"" + std::to_string(mode.height) +
                               "\" </Resolution>\n\t\t<Details> \"60\" \"22\" </Details>\n\t\t<Fullscreen> "
                               "\"0\" </Fullscreen>\n\t</Display>\n\t<ANWENDUNG>\n\t\t<INTRO> \"0\" "
                               "</INTRO>\n\t</ANWENDUNG>\n</Config>\n");

    // The game screen: the first level played to its won window, then the first level with a
    // market goal up to the market window, photographed on the way.
    std::map<std::string, Shot> shots;
    std::vector<std::string> slips;
    platform::manualClock().setPresentStepMillis(48);
    int stateFrames = 0;
    int shopFrames = 0;
    GameState last = kUnderConstruction;
    auto play = [&](std::vector<std::string> won) {
        CampaignPlayer::setup = {};
        CampaignPlayer::setup.levelLimit = 1;
        CampaignPlayer::setup.drawEvery = 4;
        CampaignPlayer::setup.stepMillis = 48.0;
        CampaignPlayer::setup.alreadyWon = std::move(won);
        CampaignPlayer::results.clear();
        CampaignPlayer::notes.clear();
        CampaignPlayer::setup.afterRender = [&](CampaignPlayer& p) {
            const GameState s = p.game->getState();
            stateFrames = s == last ? stateFrames + 1 : 0;
            last = s;
            if (s == kStoryDialog && stateFrames == 27 && !shots.count("story"))
                shots["story"] = grab();
            if (s == kLevelSelection && stateFrames == 5 && !shots.count("map")) {
                shots["map"] = grab();
                for (const std::string& l : backdropSlips(p.game->getBackground(), markerRects(*p.game)))
                    slips.push_back("map backdrop: " + l);
                // The card shop, with points for a few of its cards.
                p.game->setPoints(350);
                p.clickElement(gameId::kMapShop, 12);
            }
            if (p.game->getShownWindow() == gameWindow::kShop && ++shopFrames == 3 && !shots.count("shop")) {
                shots["shop"] = grab();
                p.game->setPoints(0);
            }
            if (s == kLevelRunning && p.world() && p.world()->getPlayedTime() > 25.0 &&
                !shots.count("level")) {
                shots["level"] = grab();
                for (const std::string& l : backdropSlips(p.world()->getBackground()))
                    slips.push_back("level backdrop: " + l);
                for (const std::string& l : levelNameSlips(*p.game))
                    slips.push_back("level name: " + l);
            }
            if (s == kLevelWon && stateFrames == 6 && !shots.count("won"))
                shots["won"] = grab();
            if (s == kLevelPaused && p.game->getShownWindow() != gameWindow::kLevelStart &&
                p.game->getMarketPanel()->getDesc().alpha >= 255.f && !p.game->getSaleSlots().empty() &&
                !shots.count("market")) {
                shots["market"] = grab();
                for (const std::string& l : marketSlips(p.game->getMarketPanel()))
                    slips.push_back("market: " + l);
                p.finish();
            }
        };
        EXPECT_EQ(e2e::SampleRun::run<CampaignPlayer>(), 0);
        CampaignPlayer::setup.afterRender = nullptr;
    };
    play({});
    play({"Tutorial Part 1", "Tutorial Part 2"});
    platform::manualClock().setPresentStepMillis(16);

    // The main menu, now that a profile exists.
    MenuCamera::shot = {};
    EXPECT_EQ(e2e::SampleRun::run<MenuCamera>(), 0);
    shots["menu"] = MenuCamera::shot;

    for (const char* name : {"menu", "story", "map", "shop", "level", "market", "won"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(shots.count(name)) << "the run reached that screen";
        const Shot& s = shots[name];
        ASSERT_EQ(s.width, mode.width);
        ASSERT_EQ(s.height, mode.height);
        writePng(s, std::string(name) + "_" + size);
        std::string lines;
        for (const std::string& l : uncoveredBorders(s))
            lines += l + " ";
        EXPECT_EQ(lines, "") << "black border lines";
    }
    std::string layout;
    for (const std::string& l : slips)
        layout += l + "\n";
    EXPECT_EQ(layout, "") << "parts that overlap or leave their place";
}

INSTANTIATE_TEST_SUITE_P(Modes, Screenshots,
                         ::testing::Values(Mode{800, 600}, Mode{1024, 768}, Mode{1920, 1080}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

} // namespace
