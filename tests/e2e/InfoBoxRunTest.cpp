// The info box of a running level at the window sizes a player uses, played through the game's own
// input on the headless backend with the sample data. In the first tutorial part and in every sample
// level with a building of its own (the first level with its fields sown, the paper mill's, the goose farm's,
// the windmill and bakery's, the building site's) the player points at a grid of places over each building
// and each sown field and right-clicks there, and rests the pointer a second at the lowest of them until the
// level opens the box by itself, as a person reading about a thing does. Every info box that opens, its frame
// and its texts, is drawn inside the screen and clear of the HUD: the frame drawn again without the HUD shows
// the same pixels over the whole box, not one of them different. With DW_INFOBOX_SHOTS naming a folder the
// first box of each object is written there as a PNG.
#include "core/InputState.h"
#include "core/Profil.h"
#include "core/ProfilManager.h"
#include "e2e/GameScreenPlayer.h"
#include "e2e/SampleRun.h"
#include "e2e/TextWatch.h"
#include "world/InfoBox.h"
#include "world/LevelItem.h"
#include "world/objects/Feld.h"
#include "world/objects/Objekte.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

namespace msg = platform::window::msg;

e2e::WatchingCanvas watcher;

class InfoBoxLooker final : public e2e::GameScreenPlayer {
public:
    InfoBoxLooker() {
        Profil* p = e2e::addPlayer("Newcomer", {"Dialog1"});
        e2e::addEveryCard(*p);
        makeGame();
    }

    /// The level to play (opened for the player), a tutorial part or one of the main list.
    static inline std::string levelName;

    void render() override {
        e2e::Watch watch(watcher);
        drawGame();
        if (looking && --looking == 0)
            lookAtTheBox();
    }

    static inline std::vector<std::string> faults;
    static inline int boxesSeen = 0;

protected:
    void play() override {
        if (gaveUpAfter(20000, faults, "the run got stuck"))
            return;
        if (game->getState() == kLevelSelection && !started) {
            started = true;
            for (const auto* list : {&game->getTutorialItems(), &game->getLevelItems()})
                for (const auto& item : *list)
                    if (item->name == levelName) {
                        // A profile that has come this far: the level is open to it.
                        item->playable = 1;
                        clickMarker(*item, 20);
                        return;
                    }
            faults.push_back("no marker of " + levelName);
            finish();
            return;
        }
        if (game->getShownWindow() == gameWindow::kLevelStart) {
            clickElement(gameId::kLevelStartOk, 40);
            return;
        }
        if (game->getState() != kLevelRunning || !world())
            return;
        if (sowing())
            return;
        if (points.empty())
            findPoints();
        if (next >= points.size()) {
            finish();
            return;
        }
        const Place& place = points[next++];
        current = place.name;
        restingAt = place.resting ? place.at : platform::Vec2{-1.f, -1.f};
        e2e::ScriptedHands::moveTo(int(place.at.x), int(place.at.y));
        if (place.resting) {
            // The box of a pointer that has rested a second on the object.
            looking = kRestFrames;
            rest(kRestFrames);
            return;
        }
        e2e::ScriptedHands::pressAt(int(place.at.x), int(place.at.y), msg::RightButtonDown,
                                    msg::RightButtonUp);
        looking = 2;
        rest(2);
    }

private:
    /// In the first level the player sows every field first (papyrus), so that each has a plant
    /// to tell of; true while it is at that.
    bool sowing() {
        if (levelName != "Level 1")
            return false;
        const std::vector<Feld*> fields = world()->getFelder();
        for (Feld* f : fields)
            if (!f->getFirstPflanze()) {
                if (game->getToolMode() == 0) {
                    clickElement(gameId::kSeedPapyrus, 4);
                    return true;
                }
                if (world()->getMoney() < 10) {
                    faults.push_back("no coins left to sow every field");
                    return false;
                }
                const platform::Rect b = f->getPoly()->getBoundingRect();
                click(float(b.left + b.right) / 2.f, float(b.top + b.bottom) / 2.f + 15.f, 4);
                return true;
            }
        if (!sown) {
            // The coins' floating texts rise and fade while they are drawn: the player looks once
            // they are gone.
            sown = true;
            rest(150);
            return true;
        }
        return false;
    }

    /// Where the object takes the pointer on a grid of 8 x 8 places over its frame (a field: its
    /// outline's bounding box), and the places of it furthest right, down, left and up.
    void addPoints(Objekte& o, const std::string& name, const platform::Rect& over) {
        constexpr int kGrid = 8;
        platform::Vec2 right{-1.f, 0.f}, down{0.f, -1.f}, left{1e9f, 0.f}, up{0.f, 1e9f};
        Mouse m;
        const float w = float(over.right - over.left);
        const float h = float(over.bottom - over.top);
        for (float y = float(over.top) + 1.f; y < float(over.bottom); y += 2.f)
            for (float x = float(over.left) + 1.f; x < float(over.right); x += 2.f) {
                m.x = x;
                m.y = y;
                if (!o.isHit(&m))
                    continue;
                if (x > right.x)
                    right = {x, y};
                if (y > down.y)
                    down = {x, y};
                if (x < left.x)
                    left = {x, y};
                if (y < up.y)
                    up = {x, y};
            }
        if (right.x < 0.f)
            return;
        for (const auto& [side, at] : {std::pair{"right", right}, std::pair{"bottom", down},
                                       std::pair{"left", left}, std::pair{"top", up}})
            points.push_back({name + " at its " + side + " (" + std::to_string(int(at.x)) + "," +
                                  std::to_string(int(at.y)) + ")",
                              at});
        platform::Vec2 lowest{-1.f, -1.f};
        for (int j = 0; j < kGrid; ++j)
            for (int i = 0; i < kGrid; ++i) {
                m.x = float(int(float(over.left) + w * (float(i) + 0.5f) / float(kGrid)));
                m.y = float(int(float(over.top) + h * (float(j) + 0.5f) / float(kGrid)));
                if (!o.isHit(&m))
                    continue;
                if (m.y >= lowest.y)
                    lowest = {m.x, m.y};
                points.push_back(
                    {name + " at (" + std::to_string(int(m.x)) + "," + std::to_string(int(m.y)) + ")",
                     platform::Vec2{m.x, m.y}});
            }
        // The lowest of them, where a box comes nearest the HUD's panels, also with the pointer
        // resting there (a place inside the picture, which an animated object keeps covering).
        if (lowest.y >= 0.f)
            points.push_back({name + " with the pointer resting at (" + std::to_string(int(lowest.x)) + "," +
                                  std::to_string(int(lowest.y)) + ")",
                              lowest, true});
    }

    void findPoints() {
        for (Objekte* o : world()->getBuildings()) {
            const platform::Vec2 p = o->getPosition(false);
            const int w = int(o->getFrameWidth() * o->getScale().x);
            const int h = int(o->getFrameHeight() * o->getScale().y);
            addPoints(*o, o->getName(true), {int(p.x), int(p.y), int(p.x) + w + 1, int(p.y) + h + 1});
        }
        for (Feld* f : world()->getFelder())
            if (f->getFirstPflanze())
                addPoints(*f, "the field " + f->getName(false), f->getPoly()->getBoundingRect());
        if (points.empty())
            faults.push_back("the level has nothing to point at");
    }

    void lookAtTheBox() {
        const InfoBox* box = world() ? world()->getInfoBox() : nullptr;
        if (restingAt.x >= 0.f &&
            (!box || box->getAnchor().x != restingAt.x || box->getAnchor().y != restingAt.y)) {
            faults.push_back(current + ": no info box opened where the pointer rested");
            return;
        }
        if (!box)
            return;
        ++boxesSeen;
        const int w = activeCanvas()->getWidth();
        const int h = activeCanvas()->getHeight();
        auto outside = [&](const platform::Rect& r) {
            return r.left < 0 || r.top < 0 || r.right > w || r.bottom > h;
        };
        for (const e2e::DrawnCover& c : watcher.covers)
            if (outside(c.at))
                faults.push_back(current + ": the frame " + e2e::showRect(c.at) + " leaves the screen");
        for (const e2e::DrawnText& t : watcher.texts)
            if ((t.text == box->getTitle() || t.text == box->getText()) && outside(t.area))
                faults.push_back(current + ": \"" + t.text + "\" in " + e2e::showRect(t.area) +
                                 " leaves the screen");
        const platform::Rect& b = box->getBox();
        const std::string object = box->getTitle();
        if (const char* folder = std::getenv("DW_INFOBOX_SHOTS"); folder && shot.insert(object).second) {
            std::string safe;
            for (char c : levelName + "-" + object)
                safe += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
            activeCanvas()->saveBackBuffer(std::string(folder) + "/" + std::to_string(w) + "-" + safe +
                                           ".png");
        }
        hudOver(current, {b.left - 10, b.top - 10, b.right + 10, b.bottom + 30});
    }

    /// The HUD's pixels over the info box's frame: the frame is drawn once more without the HUD,
    /// and any pixel that changes there lay under one of its parts.
    void hudOver(const std::string& what, const platform::Rect& frame) {
        Canvas* canvas = activeCanvas();
        GuiElement* hud = game->getWindow(gameWindow::kHud);
        std::vector<std::uint32_t> with;
        std::vector<std::uint32_t> without;
        int w = 0;
        int h = 0;
        if (!canvas || !hud || !canvas->readBackBuffer(with, w, h))
            return;
        hud->getBehaviour().visible = false;
        canvas->beginFrame(0xFF000000u);
        canvas->drawThroughPostEffects(*game);
        game->drawGui(false);
        canvas->readBackBuffer(without, w, h);
        canvas->endFrameUnshown();
        hud->getBehaviour().visible = true;
        if (with.size() != without.size())
            return;
        int changed = 0;
        platform::Rect where{frame.right, frame.bottom, frame.left, frame.top};
        for (int y = std::max(frame.top, 0); y < std::min(frame.bottom, h); ++y)
            for (int x = std::max(frame.left, 0); x < std::min(frame.right, w); ++x) {
                const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
                if (with[i] == without[i])
                    continue;
                ++changed;
                where = {std::min(where.left, x), std::min(where.top, y), std::max(where.right, x + 1),
                         std::max(where.bottom, y + 1)};
            }
        if (changed > 0)
            faults.push_back(what + ": the HUD lies over the info box " + e2e::showRect(frame) + " within " +
                             e2e::showRect(where) + " (" + std::to_string(changed) + " pixels)");
    }

    bool started = false;
    bool sown = false;
    std::set<std::string> shot;
    /// A place to point at: right-clicked, or resting there.
    struct Place {
        std::string name;
        platform::Vec2 at{};
        bool resting = false;
    };
    /// Frames of 16 ms past the second of rest after which the Level opens a box by itself.
    static constexpr int kRestFrames = 75;
    std::vector<Place> points;
    platform::Vec2 restingAt{-1.f, -1.f};
    std::size_t next = 0;
    std::string current;
    int looking = 0;
};

struct LevelAtSize {
    std::string level;
    int width;
    int height;
};

void PrintTo(const LevelAtSize& l, std::ostream* os) {
    *os << l.level << " at " << l.width << "x" << l.height;
}

class InfoBoxRun : public ::testing::TestWithParam<LevelAtSize> {};

TEST_P(InfoBoxRun, EveryInfoBoxStaysInsideTheScreenClearOfTheHudWhereverThePointerRests) {
    E2E_SKIP_WITHOUT_SAMPLE_DATA();
    InfoBoxLooker::levelName = GetParam().level;
    e2e::expectLookedAtWithoutFault<InfoBoxLooker>(GetParam().width, GetParam().height,
                                                   InfoBoxLooker::boxesSeen, 24,
                                                   "boxes at many places over the buildings at least");
}

std::vector<LevelAtSize> levelsAtSizes() {
    std::vector<LevelAtSize> out;
    // The first tutorial part, and every sample level that shows a building or a field the others
    // do not.
    for (const char* level : {"Tutorial Part 1", "Level 1", "Level 3", "Level 4", "Level 5", "Level 7"})
        for (const auto& [w, h] : {std::pair{800, 600}, std::pair{1024, 768}, std::pair{1920, 1080}})
            out.push_back({level, w, h});
    return out;
}

INSTANTIATE_TEST_SUITE_P(SampleLevels, InfoBoxRun, ::testing::ValuesIn(levelsAtSizes()),
                         [](const auto& info) {
                             std::string name;
                             for (char c : info.param.level)
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     name += c;
                             return name + "_" + std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

} // namespace
