// Pictures of what a player sees, taken from the back buffer of whole-program runs at the smallest
// window size, the design size and a wide one: every window of the front end (main menu, profile
// list, new player, options with its tooltips, each help page, credits, the display-mode box) and
// of the game screen (opening story, selection map with its back question and a marker's tooltip,
// card shop, level start, a running level with its HUD, a hovered HUD button and the well's info
// box, pause menu, market window, won and lost windows); the windows over the paused level (level
// start, pause, won, lost) once the blur's fade has come to its end. Each is written as a PNG under
// the build folder ("screenshots/", named after the window and the size) for people to look at,
// with a list of its texts and their contrast beside it, and each must be covered up to its edges:
// a border row or column of black means a background that does not reach the back buffer's edge.
// Every text must fit the area it is laid out in and lie on the screen, stand out at least 4.5 : 1
// from what lies around its strokes, and no check mark may lie over a button's text. The HUD's
// level name and the market window's buttons and total box are checked to stand apart and inside,
// and the map's and the level's backdrops to keep their shapes in proportion, inside the screen and
// off the level markers, over a ground that covers the screen. No element of a shown window leaves
// the screen; the pause menu leaves the HUD's seed buttons and menu button uncovered (the frame
// drawn again without the window shows the same pixels there), and neither the pause menu nor the
// market window, which the HUD never draws over, is cut open: no pixel inside its outline shows
// what lies under it.
#include "e2e/CampaignPlayer.h"
#include "e2e/CutOpen.h"
#include "e2e/MenuPlayer.h"
#include "e2e/SampleRun.h"
#include "e2e/ScreenRects.h"
#include "e2e/TextWatch.h"

#include "frontend/MainMenu.h"
#include "game/GameTypes.h"
#include "gfx/MyPE_EffectCombination.h"
#include "platform/base/Files.h"
#include "platform/gpu/Image.h"
#include "ui/Background.h"
#include "ui/BackgroundItem.h"
#include "world/Level.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>

namespace {

using e2e::CampaignPlayer;

/// Moves the mouse to the top left corner, off every element, so no hover shows in a photograph.
void parkMouse() {
    e2e::ScriptedHands::moveTo(1, 1);
}

/// A photograph with the notes of the frame it shows.
struct Shot {
    std::vector<std::uint32_t> pixels;
    int width = 0;
    int height = 0;
    std::vector<e2e::DrawnText> texts;
    std::vector<e2e::DrawnSprite> sprites;
    std::vector<e2e::DrawnCover> covers;
    /// The pictures that must not lie over a text (the menu's check marks).
    std::vector<const Textur*> marks;
};

/// Stands in front of the real canvas during the frames the cameras draw.
e2e::WatchingCanvas watcher;

Shot grab() {
    Shot s;
    s.texts = watcher.texts;
    s.sprites = watcher.sprites;
    s.covers = watcher.covers;
    if (Canvas* c = activeCanvas()) {
        c->readBackBuffer(s.pixels, s.width, s.height);
        e2e::measureTexts(*c, s.texts);
    }
    return s;
}

bool black(std::uint32_t argb) {
    return (argb & 0x00F0F0F0u) == 0;
}

/// The border lines (outermost two rows and columns on each side) of which more than half is black.
std::vector<std::string> uncoveredBorders(const Shot& s) {
    std::vector<std::string> out;
    auto at = [&](int x, int y) { return s.pixels[std::size_t(y) * std::size_t(s.width) + std::size_t(x)]; };
    // Whether more than half of the `length` pixels pixel(0) .. pixel(length - 1) are black.
    auto mostlyBlack = [](int length, const auto& pixel) {
        int n = 0;
        for (int i = 0; i < length; ++i)
            n += black(pixel(i));
        return n * 2 > length;
    };
    for (int y : {0, 1, s.height - 2, s.height - 1})
        if (mostlyBlack(s.width, [&](int x) { return at(x, y); }))
            out.push_back("row " + std::to_string(y));
    for (int x : {0, 1, s.width - 2, s.width - 1})
        if (mostlyBlack(s.height, [&](int y) { return at(x, y); }))
            out.push_back("column " + std::to_string(x));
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

/// Calls the function for every element the player sees in the screen's shown windows: visible,
/// not faded out, under a parent that shows its children.
void forEachShownElement(GUIDrawKlasse& screen, int windows, const std::function<void(GuiElement*)>& fn) {
    std::function<void(GuiElement*)> walk = [&](GuiElement* e) {
        if (!e || !e->getBehaviour().visible || e->getDesc().alpha <= 0.f)
            return;
        fn(e);
        if (e->getBehaviour().childrenShown)
            for (GuiElement* c : e->getChildren())
                walk(c);
    };
    for (int i = 0; i < windows; ++i)
        if (screen.isWindowVisible(i))
            walk(screen.getWindow(i));
}

/// The front end with a camera: it opens each window in turn (directly, or by the click a player
/// makes where the window needs it, as the new-player window does), lets it settle and photographs it.
class MenuCamera final : public FrontEnd {
public:
    struct Take {
        const char* name;
        std::function<void(MainMenu&)> open;
        /// Done a few frames after open (a key let go).
        std::function<void(MainMenu&)> then = nullptr;
        /// The mouse stays where open left it (a tooltip's photograph).
        bool hover = false;
    };

    void update() override {
        screen.update();
        ++frame;
        if (next >= takes().size()) {
            if (frame == shotAt + 2)
                platform::headless::headlessWindow().injectMessage(Engine::getInstance()->getMainWindow(),
                                                                   platform::window::msg::Destroy, 0, 0);
            return;
        }
        if (frame == openAt)
            takes()[next].open(screen);
        if (frame == openAt + 6 && takes()[next].then)
            takes()[next].then(screen);
        if (frame == openAt + 8 && !takes()[next].hover)
            parkMouse();
    }
    void render() override {
        {
            e2e::Watch watch(watcher);
            screen.render();
            if (frame == shotAt && next < takes().size()) {
                Shot& shot = shots[takes()[next].name] = grab();
                frameSlips(takes()[next].name);
                const auto& t = screen.getMenuTextures();
                shot.marks = {t[MenuTexture::kCheckFull], t[MenuTexture::kCheckEmpty]};
                ++next;
                openAt = frame + 4;
                shotAt = frame + 44;
            }
        }
    }
    void buildMenu(int w) override { screen.buildMenu(w); }

    /// The windows in the order they are photographed.
    static const std::vector<Take>& takes() {
        using namespace MainMenuButton;
        static const std::vector<Take> list = [] {
            std::vector<Take> l{
                {"menu", [](MainMenu&) {}},
                {"profiles", [](MainMenu& m) { m.showWindow(MainMenuWindow::kProfileList); }},
                // A free slot of the list opens the new-player window (the runs before made two profiles).
                {"newplayer", [](MainMenu& m) { e2e::ScriptedHands::click(m, kFirstSlot + 3); }},
                {"options", [](MainMenu& m) { m.showWindow(MainMenuWindow::kOptions); }},
            };
            // The options' tooltips, each with the mouse resting on its element.
            for (auto [name, id] : {std::pair{"options_tooltip_mode", kModeLabel},
                                    std::pair{"options_tooltip_sound", kSoundLabel},
                                    std::pair{"options_tooltip_music", kMusicLabel},
                                    std::pair{"options_tooltip_fullscreen", kFullscreen}})
                l.push_back(
                    {name, [id = id](MainMenu& m) { e2e::ScriptedHands::hover(m, id); }, nullptr, true});
            l.push_back({"help_1", [](MainMenu& m) { m.showWindow(MainMenuWindow::kHelp); }});
            for (const char* page : {"help_2", "help_3", "help_4", "help_5"})
                l.push_back({page, [](MainMenu& m) { e2e::ScriptedHands::click(m, kHelpRight); }});
            l.push_back({"credits", [](MainMenu& m) { m.showWindow(MainMenuWindow::kCredits); }});
            // Left Alt + Return asks whether to keep the full screen; the camera answers nothing.
            namespace key = platform::input::key;
            auto keys = [](bool down) {
                auto& h = platform::headless::headlessWindow();
                const platform::window::WindowHandle w = Engine::getInstance()->getMainWindow();
                h.injectKey(w, key::LeftAlt, down);
                h.injectKey(w, key::Return, down);
            };
            l.push_back({"modebox",
                         [keys](MainMenu& m) {
                             m.showWindow(MainMenuWindow::kMainMenu);
                             keys(true);
                         },
                         [keys](MainMenu&) { keys(false); }});
            return l;
        }();
        return list;
    }

    /// The elements of the shown windows that stand over the window picture's border: every window
    /// but the main menu is drawn over that picture, whose gold and lapis border takes 24 pixels of
    /// its 1024 x 768 on each side, and each button or label stays inside it.
    void frameSlips(const std::string& shot) {
        if (screen.isWindowVisible(MainMenuWindow::kMainMenu))
            return;
        const int W = activeCanvas()->getWidth();
        const int H = activeCanvas()->getHeight();
        const platform::Rect inner{24 * W / 1024, 24 * H / 768, W - 24 * W / 1024, H - 24 * H / 768};
        forEachShownElement(screen, MainMenuWindow::kSlots, [&](GuiElement* e) {
            const platform::Rect r = e2e::rectOf(e);
            // Buttons and labels; a panel of its own (the help page's papyrus) may cover the border.
            const bool drawn =
                e->getChildren().empty() && (e->getDesc().texture || !e->getDesc().textKey.empty());
            if (e->getParent() && drawn &&
                (r.left < inner.left || r.top < inner.top || r.right > inner.right ||
                 r.bottom > inner.bottom))
                slips.push_back(shot + ": element " + std::to_string(e->getDesc().id) + " " +
                                e2e::showRect(r) + " stands over the window's border, inside " +
                                e2e::showRect(inner));
        });
    }

    MainMenu screen;
    int frame = 0;
    std::size_t next = 0;
    int openAt = 0;
    int shotAt = 40;
    static inline std::map<std::string, Shot> shots;
    static inline std::vector<std::string> slips;
};

using e2e::overlaps;
using e2e::rectOf;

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
                if (overlaps(list[i].second, list[j].second))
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

/// Every element of the game screen's shown windows that the player sees (visible, not faded out)
/// and that leaves the screen.
void offScreenSlips(Game& game, const std::string& shot, std::vector<std::string>& slips) {
    Canvas* canvas = activeCanvas();
    if (!canvas)
        return;
    const int W = canvas->getWidth();
    const int H = canvas->getHeight();
    forEachShownElement(game, gameWindow::kCount, [&](GuiElement* e) {
        const platform::Rect r = rectOf(e);
        if (r.right > r.left && r.bottom > r.top && (r.left < 0 || r.top < 0 || r.right > W || r.bottom > H))
            slips.push_back(shot + ": element " + std::to_string(e->getDesc().id) + " " + show(r) +
                            " leaves the screen");
    });
}

/// Whether two pixels differ by more than a blend's rounding in any colour channel.
bool differs(std::uint32_t a, std::uint32_t b) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 24)
            return true;
    return false;
}

/// The frame drawn once more with the window hidden, so that a check sees what lies under it.
Shot frameWithout(CampaignPlayer& p, GuiElement* window) {
    Shot out;
    Canvas* canvas = activeCanvas();
    if (!canvas || !window)
        return out;
    GuiBehaviour& behaviour = window->getBehaviour();
    const bool was = behaviour.visible;
    behaviour.visible = false;
    canvas->beginFrame(0xFF000000u);
    canvas->drawThroughPostEffects(*p.game);
    p.game->drawGui(false);
    canvas->readBackBuffer(out.pixels, out.width, out.height);
    canvas->endFrameUnshown();
    behaviour.visible = was;
    return out;
}

/// The HUD's buttons (the seed buttons and the menu button) that the window covers: a button whose
/// pixels change when the window is hidden lay under it.
void hudCoverSlips(CampaignPlayer& p, const Shot& with, const Shot& without, const std::string& shot,
                   std::vector<std::string>& slips) {
    if (with.pixels.empty() || without.width != with.width || without.height != with.height)
        return;
    const int w = with.width;
    const int h = with.height;
    for (int id : {gameId::kSeedPapyrus, gameId::kSeedZuckerrohr, gameId::kSeedMais, gameId::kPauseButton}) {
        GuiElement* b = p.element(id);
        if (!b || !b->getBehaviour().visible)
            continue;
        const platform::Rect r = rectOf(b);
        int n = 0;
        int area = 0;
        for (int y = std::max(r.top, 0); y < std::min(r.bottom, h); ++y)
            for (int x = std::max(r.left, 0); x < std::min(r.right, w); ++x) {
                ++area;
                const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
                n += differs(with.pixels[i], without.pixels[i]);
            }
        if (area > 0 && n * 50 > area)
            slips.push_back(shot + ": the window covers the HUD's button " + std::to_string(id) + " " +
                            show(r) + " (" + std::to_string(100 * n / area) + " % of its pixels)");
    }
}

/// The window drawn alone over a ground of that colour.
Shot windowAlone(GuiElement* window, std::uint32_t ground) {
    Shot out;
    Canvas* canvas = activeCanvas();
    if (!canvas || !window)
        return out;
    canvas->beginFrame(ground);
    window->draw();
    canvas->readBackBuffer(out.pixels, out.width, out.height);
    canvas->endFrameUnshown();
    return out;
}

/// Where the window is cut open (see CutOpen.h), found by drawing it alone over black and over
/// white. Nothing of the HUD is drawn over these windows, so the window must be whole wherever it
/// stands.
void cutOutSlips(GuiElement* window, const std::string& shot, std::vector<std::string>& slips) {
    const Shot dark = windowAlone(window, 0xFF000000u);
    const Shot light = windowAlone(window, 0xFFFFFFFFu);
    if (dark.pixels.empty() || light.width != dark.width || light.height != dark.height)
        return;
    const platform::Rect r = rectOf(window);
    const e2e::CutOpen cut = e2e::findCutOpen(dark.pixels, light.pixels, dark.width, dark.height, r);
    if (cut.pixels > 0)
        slips.push_back(shot + ": the window " + show(r) + " is cut open: " + std::to_string(cut.pixels) +
                        " pixels inside its outline, within " + show(cut.box) + ", show what lies under it");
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
            if (overlaps(r, k))
                out.push_back(item.name + " " + show(r) + " covers " + show(k));
    }
    return out;
}

/// The rectangles of every level marker of the map, hidden ones too (they show once unlocked).
std::vector<platform::Rect> markerRects(Game& game) {
    std::vector<platform::Rect> out;
    for (const auto* list : {&game.getTutorialItems(), &game.getLevelItems()})
        for (const auto& item : *list) {
            const platform::Vec2 size = e2e::markerSize(*item);
            out.push_back({int(item->position.x), int(item->position.y), int(item->position.x + size.x),
                           int(item->position.y + size.y)});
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

// The contrast measure itself, on a small picture: two bars of a text's colour on a ground, with a
// halo or without. What lies around the strokes is the halo where there is one.
TEST(TextContrast, IsMeasuredAgainstWhatLiesAroundTheStrokes) {
    struct Case {
        std::uint32_t ground;
        std::uint32_t text;
        std::uint32_t halo; // 0: none
        double contrast;
    };
    // Black on white, red on navy, amber on sand, and amber on sand inside a black halo.
    for (const Case c :
         {Case{0xFFFFFFFFu, 0xFF000000u, 0, 21.0}, Case{0xFF000080u, 0xFFFF0000u, 0, 4.00},
          Case{0xFFF0E0C0u, 0xFFFFC000u, 0, 1.26}, Case{0xFFF0E0C0u, 0xFFFFC000u, 0xFF000000u, 12.79}}) {
        SCOPED_TRACE(c.contrast);
        const int w = 40;
        const int h = 20;
        std::vector<std::uint32_t> pixels(std::size_t(w * h), c.ground);
        for (int y = 2; y < 18; ++y)
            for (int x = 6; x < 34; ++x) {
                std::uint32_t& p = pixels[std::size_t(y * w + x)];
                if (y >= 5 && y < 15 && x >= 10 && x < 30 && (x - 10) % 10 < 3)
                    p = c.text;
                else if (c.halo)
                    p = c.halo;
            }
        e2e::DrawnText text{"Normal", "II", {10, 5, 30, 15}, 0, c.text, {0, 0, 20, 10}, 1};
        const std::vector<e2e::TextLook> looks = e2e::lookAtTexts({text}, {}, pixels, w, h);
        ASSERT_EQ(looks.size(), 1u);
        EXPECT_NEAR(looks[0].contrast, c.contrast, 0.05);
    }
}

class Screenshots : public ::testing::TestWithParam<Mode> {};

/// The list of a photograph's texts with their boxes and contrast, written beside the PNG.
void writeTextList(const std::string& name, const std::vector<e2e::TextLook>& looks) {
    std::string list;
    for (const e2e::TextLook& l : looks) {
        char figure[16];
        std::snprintf(figure, sizeof figure, "%.2f", l.contrast);
        list += e2e::quoteText(l.drawn->text) + " " + l.drawn->font + " " + e2e::showRect(l.box) + " in " +
                e2e::showRect(l.drawn->area) + " contrast " + (l.contrast > 0.0 ? figure : "-") + "\n";
    }
    const std::filesystem::path dir = std::filesystem::path(DW_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    platform::writeFileAtomic((dir / (name + ".txt")).string(), list);
}

/// Texts that no art could carry at 4.5 : 1, since another text of another colour shares their
/// ground and asks the opposite of it (one a light ground, the other a dark one). Their contrast
/// is still written in the list beside the photograph.
struct BeyondArt {
    const char* shot;
    const char* why;
    std::function<bool(const e2e::DrawnText&)> is;
};

const std::vector<BeyondArt>& beyondArt() {
    static const std::vector<BeyondArt> list = {
        {"map_tooltip", "a level's name in orange: its see-through frame also carries the black best time",
         [](const e2e::DrawnText& t) { return t.font == "Normal" && t.colour == 0xFFFF8C34u; }},
        {"level_hover",
         "a hovered game button's caption in bright green: the plaque under it carries the dark brown "
         "caption "
         "when it is not hovered, and the fence's black and red goal counts",
         [](const e2e::DrawnText& t) { return t.font == "Ingame_Buttons" && t.colour == 0xFF13CB00u; }},
        {"shop",
         "a card's price in green: its tag also carries the black price of a card that cannot be bought, "
         "drawn at half brightness",
         [](const e2e::DrawnText& t) {
             return t.font == "Normal" && t.colour == 0xFF439212u && t.text.find('$') == std::string::npos;
         }},
    };
    return list;
}

bool beyondArt(const std::string& shot, const e2e::DrawnText& t) {
    for (const BeyondArt& b : beyondArt())
        if (shot == b.shot && b.is(t))
            return true;
    return false;
}

bool shown(GuiElement* e) {
    return e && e->getBehaviour().visible && e->getDesc().alpha >= 255.f;
}

/// Where the blur behind the game's windows stands, by its own fade state: out of the chain (or
/// not loaded), still fading, faded in, or resting faded out (which draws nothing).
enum class Blur { kAbsent, kFading, kIn, kOut };

Blur blurState(const Game& game) {
    MyPostEffect* blur = game.getBlurMenu();
    if (!blur || !game.isPostEffectActive(blur))
        return Blur::kAbsent;
    std::vector<const MyPostEffect*> parts{blur};
    if (const auto* combination = dynamic_cast<const MyPE_EffectCombination*>(blur)) {
        parts.clear();
        for (const std::unique_ptr<MyPostEffect>& c : combination->children)
            parts.push_back(c.get());
    }
    bool shows = false;
    for (const MyPostEffect* e : parts) {
        if (!e->fades)
            continue;
        if (!e->float1.done())
            return Blur::kFading;
        shows = shows || e->float1.current != 0.f;
    }
    return shows ? Blur::kIn : Blur::kOut;
}

TEST_P(Screenshots, EveryScreenIsCoveredToItsEdges) {
    E2E_SKIP_WITHOUT_SAMPLE_DATA();
    const Mode mode = GetParam();
    const std::string size = std::to_string(mode.width) + "x" + std::to_string(mode.height);
    e2e::SampleRun run;
    testsupport::writeFile(run.appData.file("Dunewick/config.cfg"),
                           "<>\n \t</>\n<Config>\n\t<Display>\n\t\t<Resolution> \"" +
                               std::to_string(mode.width) + "\" \"" + std::to_string(mode.height) +
                               "\" </Resolution>\n\t\t<Details> \"60\" \"22\" </Details>\n\t\t<Fullscreen> "
                               "\"0\" </Fullscreen>\n\t</Display>\n\t<ANWENDUNG>\n\t\t<INTRO> \"0\" "
                               "</INTRO>\n\t</ANWENDUNG>\n</Config>\n");

    // The game screen: the first level played to its won window (the lost window shown over it for
    // a look), then the first level with a market goal up to the market window, photographed on the way.
    std::map<std::string, Shot> shots;
    std::vector<std::string> slips;
    platform::manualClock().setPresentStepMillis(48);
    int stateFrames = 0;
    int shopFrames = 0;
    bool shopClicked = false;
    int tooltipFrames = 0;
    int hoverFrames = 0;
    int infoFrames = 0;
    GameState last = kUnderConstruction;
    std::unique_ptr<e2e::Watch> watch;
    auto play = [&](std::vector<std::string> won) {
        CampaignPlayer::startOneLevel(std::move(won));
        CampaignPlayer::setup.beforeRender = [&](CampaignPlayer&) {
            watch = std::make_unique<e2e::Watch>(watcher);
        };
        CampaignPlayer::setup.afterRender = [&](CampaignPlayer& p) {
            // Photographs the game screen as the named shot, with the elements that leave the screen.
            auto take = [&](const std::string& name) {
                shots[name] = grab();
                offScreenSlips(*p.game, name, slips);
            };
            const GameState s = p.game->getState();
            stateFrames = s == last ? stateFrames + 1 : 0;
            last = s;
            // The story once its page has settled and its pulsing hint is at full strength.
            if (s == kStoryDialog && !shots.count("story")) {
                p.rest(200);
                const bool opaque =
                    std::all_of(watcher.texts.begin(), watcher.texts.end(),
                                [](const e2e::DrawnText& t) { return (t.colour >> 24) >= 0xF0u; });
                if ((stateFrames >= 27 && opaque) || stateFrames == 120) {
                    take("story");
                    p.rest(0);
                }
            }
            // Back on the map from the shop: a level marker's tooltip, the mouse resting on the marker.
            if (s == kLevelSelection && shots.count("shop") && p.game->getShownWindow() == gameWindow::kMap &&
                !shots.count("map_tooltip")) {
                const LevelItem& first = *p.game->getTutorialItems().front();
                e2e::ScriptedHands::moveTo(int(first.position.x) + 20, int(first.position.y) + 20);
                p.rest(200);
                if (++tooltipFrames == 15) {
                    take("map_tooltip");
                    parkMouse();
                    p.rest(20);
                }
            }
            if (s == kLevelSelection && stateFrames == 5 && !shots.count("map")) {
                take("map");
                for (const std::string& l : backdropSlips(p.game->getBackground(), markerRects(*p.game)))
                    slips.push_back("map backdrop: " + l);
                // The question of the back button, then the card shop with points for a few cards.
                p.clickElement(gameId::kMapBack);
                parkMouse();
                p.rest(200);
            }
            if (s == kLevelSelection && shown(p.game->getBackQuestion()) && !shots.count("map_question")) {
                take("map_question");
                p.clickElement(gameId::kBackNo);
                p.rest(200);
            }
            if (s == kLevelSelection && shots.count("map_question") && !shopClicked &&
                p.game->getBackQuestion()->getDesc().alpha <= 0.f) {
                shopClicked = true;
                p.game->setPoints(350);
                p.clickElement(gameId::kMapShop, 12);
            }
            if (p.game->getShownWindow() == gameWindow::kShop && ++shopFrames == 3 && !shots.count("shop")) {
                take("shop");
                p.game->setPoints(0);
            }
            if (s == kLevelPaused && p.game->getShownWindow() == gameWindow::kLevelStart &&
                !shots.count("levelstart")) {
                if (stateFrames == 0)
                    p.rest(200);
                if (shown(p.element(gameId::kLevelStartPanel)) && blurState(*p.game) != Blur::kFading) {
                    take("levelstart");
                    p.rest(0);
                }
            }
            if (s == kLevelRunning && p.world() && p.world()->getPlayedTime() > 25.0 &&
                !shots.count("level")) {
                take("level");
                for (const std::string& l : backdropSlips(p.world()->getBackground()))
                    slips.push_back("level backdrop: " + l);
                for (const std::string& l : levelNameSlips(*p.game))
                    slips.push_back("level name: " + l);
                p.rest(200);
            }
            // The HUD's menu button with the mouse resting on it, its caption in the hover colour.
            if (s == kLevelRunning && shots.count("level_infobox") && !shots.count("level_hover")) {
                e2e::ScriptedHands::hover(*p.game, gameId::kPauseButton);
                p.rest(200);
                if (++hoverFrames == 10) {
                    take("level_hover");
                    p.clickElement(gameId::kPauseButton);
                    parkMouse();
                }
            }
            // The pause menu once the blur behind it has faded in.
            if (s == kLevelPaused && shown(p.game->getPauseWindow()) && !shots.count("pause")) {
                p.rest(200);
                if (blurState(*p.game) == Blur::kIn) {
                    take("pause");
                    const Shot without = frameWithout(p, p.game->getPauseWindow());
                    hudCoverSlips(p, shots["pause"], without, "pause", slips);
                    cutOutSlips(p.game->getPauseWindow(), "pause", slips);
                    p.clickElement(gameId::kResume);
                }
            }
            // The well's info box, with the mouse resting on the well.
            if (s == kLevelRunning && shots.count("level") && !shots.count("level_infobox") && p.world()) {
                float x = 0.f;
                float y = 0.f;
                if (Objekte* well = p.world()->getObjectByType(5); well && e2e::hitPoint(well, x, y))
                    e2e::ScriptedHands::moveTo(int(x), int(y));
                p.rest(200);
                if (++infoFrames == 12) {
                    take("level_infobox");
                    parkMouse();
                    p.rest(0);
                }
            }
            if (s == kLevelWon && !shots.count("lost")) {
                p.rest(200);
                if (stateFrames >= 6 && blurState(*p.game) == Blur::kIn && !shots.count("won")) {
                    take("won");
                    p.game->showWindow(gameWindow::kLost);
                } else if (shots.count("won") && shown(p.element(gameId::kLostPanel))) {
                    take("lost");
                    p.game->showWindow(gameWindow::kWon);
                    p.rest(10);
                }
            }
            if (s == kLevelPaused && p.game->getShownWindow() != gameWindow::kLevelStart &&
                p.game->getMarketPanel()->getDesc().alpha >= 255.f && !p.game->getSaleSlots().empty() &&
                !shots.count("market")) {
                take("market");
                cutOutSlips(p.game->getMarketPanel(), "market", slips);
                for (const std::string& l : marketSlips(p.game->getMarketPanel()))
                    slips.push_back("market: " + l);
                p.finish();
            }
            watch.reset();
        };
        EXPECT_EQ(e2e::SampleRun::run<CampaignPlayer>(), 0);
        watch.reset();
        CampaignPlayer::setup.beforeRender = nullptr;
        CampaignPlayer::setup.afterRender = nullptr;
    };
    play({});
    play({"Tutorial Part 1", "Tutorial Part 2"});
    platform::manualClock().setPresentStepMillis(16);

    // The front end's windows, now that a profile exists.
    MenuCamera::shots.clear();
    MenuCamera::slips.clear();
    EXPECT_EQ(e2e::SampleRun::run<MenuCamera>(), 0);
    slips.insert(slips.end(), MenuCamera::slips.begin(), MenuCamera::slips.end());
    for (auto& [name, shot] : MenuCamera::shots)
        shots[name] = std::move(shot);

    std::vector<std::string> names;
    for (const MenuCamera::Take& t : MenuCamera::takes())
        names.push_back(t.name);
    for (const char* name : {"story", "map", "map_question", "map_tooltip", "shop", "levelstart", "level",
                             "level_hover", "level_infobox", "pause", "market", "won", "lost"})
        names.push_back(name);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(shots.count(name)) << "the run reached that screen";
        const Shot& s = shots[name];
        // The display-mode box shows over the full screen, at the desktop's size.
        if (name != "modebox") {
            ASSERT_EQ(s.width, mode.width);
            ASSERT_EQ(s.height, mode.height);
        }
        writePng(s, name + "_" + size);
        std::string lines;
        for (const std::string& l : uncoveredBorders(s))
            lines += l + " ";
        EXPECT_EQ(lines, "") << "black border lines";

        const std::vector<e2e::TextLook> looks =
            e2e::lookAtTexts(s.texts, s.covers, s.pixels, s.width, s.height);
        writeTextList(name + "_" + size, looks);
        std::string texts;
        for (const std::string& l : e2e::textSlips(looks, s.width, s.height))
            texts += l + "\n";
        for (const std::string& l : e2e::spritesOverTexts(looks, s.sprites, s.covers, s.marks))
            texts += l + "\n";
        EXPECT_EQ(texts, "") << "texts that leave their place";
        std::vector<e2e::TextLook> judged;
        for (const e2e::TextLook& l : looks)
            if (!beyondArt(name, *l.drawn))
                judged.push_back(l);
        std::string faint;
        for (const std::string& l : e2e::faintTexts(judged))
            faint += l + "\n";
        EXPECT_EQ(faint, "") << "texts that hardly stand out";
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
