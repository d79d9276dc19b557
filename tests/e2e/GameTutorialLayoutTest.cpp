// The game screen's tutorials with the sample data and the real fonts, at the smallest window
// size, the design size and a wide one, checked as a player sees them: every arrow's tip lies on or
// at the edge of the drawn thing its step points at (an element, or the field, building or marker
// in its area), and wherever the arrow stands in its swing a click at its tip lands on that thing
// and on no other field, building, marker or element, nor in the gap between them (only at the near
// end of the swing may the tip stop just short of it, touching its outline; the game's own hit
// tests decide), a click anywhere in a step's area lands on the thing the area holds and nothing
// else, no arrow stands over a field's thirst drop, and every box of every step, with its
// frame, and the avatar beside it stay on the screen and leave in view what the step points at and
// what its text names. Each dialog is shown where it comes up in the game: the map's on the
// selection map, the card shop's in the shop, a level's in its running level (the market lesson's
// later steps with the market open), a creature's or a building's tip in the level it comes in,
// with the creature there. With DW_LAYOUT_SHOTS set to a folder, every step is written there as a
// PNG of the whole screen.
#include "core/Profil.h"
#include "core/ProfilManager.h"
#include "e2e/DrawnThings.h"
#include "e2e/GameScreenPlayer.h"
#include "e2e/SampleRun.h"
#include "e2e/TutorialFrames.h"
#include "gfx/Canvas.h"
#include "gfx/D3D.h"
#include "gfx/MyGlobals.h"
#include "world/LevelItem.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>

#include <string>
#include <vector>

namespace {

class GameLayoutLooker final : public e2e::GameScreenPlayer {
public:
    GameLayoutLooker() {
        Profil* p = ProfilManager::getInstance()->addProfil(std::make_unique<Profil>(), true);
        p->name = "Player";
        p->dialogsDone = {"Dialog1"};
        e2e::addEveryCard(*p);
        makeGame();
    }

    static inline std::vector<std::string> faults;
    static inline int stepsSeen = 0;

protected:
    void play() override {
        TutorialManager* overlay = Engine::getInstance()->getTutorialManager();
        if (!overlay) {
            finish();
            return;
        }
        auto recorder = std::make_unique<e2e::FrameRecorder>();
        frames = recorder.get();
        frames->avatar = overlay->getAvatar();
        frames->arrow = overlay->getArrow();
        overlay->setPainter(std::move(recorder));
        std::vector<std::string> names;
        for (const auto& d : overlay->getDialogs())
            names.push_back(d->name);
        for (const std::string& name : names)
            look(*overlay, name);
        finish();
    }

private:
    LevelItem* levelOf(const std::string& dialog) const { return e2e::levelWhereItComes(*game, dialog); }
    static bool isTip(const std::string& dialog) { return e2e::tipOf(dialog) != nullptr; }
    static std::string creatureOf(const std::string& dialog) {
        const e2e::TipPlace* t = e2e::tipOf(dialog);
        return t ? t->creature : "";
    }

    /// Whether the step points at an element of the market window.
    bool pointsIntoTheMarket(const TutorialStep& step) const {
        GuiElement* market = game->getMarketPanel();
        return market && step.targetId >= 0 && market->findById(step.targetId);
    }
    bool marketOpen() const {
        return game->getMarketPanel() && game->getMarketPanel()->getDesc().alpha > 0.f;
    }

    void look(TutorialManager& overlay, const std::string& name) {
        overlay.clear();
        overlay.update(2.0);
        LevelItem* item = levelOf(name);
        if (item) {
            game->startLevel(item);
            // The player reads the task and goes to the field: the level runs under its dialog.
            game->confirmLevelStart();
            for (int i = 0; i < 60; ++i)
                game->update();
            if (const std::string creature = creatureOf(name); !creature.empty() && world())
                world()->spawnTier(creature);
        } else if (name == "Shop_Menu")
            game->shopClick(gameId::kMapShop);
        overlay.clear();
        overlay.update(2.0);
        if (Profil* p = ProfilManager::getInstance()->getActiveProfil())
            p->tutorialDone.clear();
        overlay.showDialog(name);
        afterSowing = false;
        seedClicked = -1;
        // The steps before the one that explains a seed leave the seeds in view.
        seedsAhead = 0;
        if (const TutorialDialog* d = overlay.getRunning())
            for (const auto& st : d->steps) {
                if (isSeed(st->targetId))
                    break;
                ++seedsAhead;
            }
        if (seedsAhead == int(overlay.getRunning() ? overlay.getRunning()->steps.size() : 0))
            seedsAhead = 0;
        const int width = D3D::getInstance()->getWidth();
        const int height = D3D::getInstance()->getHeight();
        for (int n = 0; overlay.getRunningStep() && n < 20; ++n) {
            seedsFollow = n < seedsAhead;
            const TutorialStep& step = *overlay.getRunningStep();
            if (item && pointsIntoTheMarket(step) && !marketOpen()) {
                // The steps on the market come up with it open, as the player's click on the cart
                // in the step before opens it.
                game->openSaleDialog(&noGoods);
                for (int i = 0; i < 120; ++i)
                    game->update();
            }
            const std::string where = name + " step " + std::to_string(n) + " (" + step.text.substr(0, 24) +
                                      "...) at " + std::to_string(width) + "x" + std::to_string(height) +
                                      ": ";
            ++stepsSeen;
            frames->frames.clear();
            frames->arrows.clear();
            overlay.draw();
            dialogName = name;
            picture(overlay, name, n, width);
            for (const std::string& f : faultsOf(step, where, width, height))
                faults.push_back(f);
            afterSowing = step.text.find("to sow") != std::string::npos;
            seedClicked = isSeed(step.findTarget() ? step.targetId : -1) ? step.targetId : -1;
            overlay.onClick();
            if (overlay.getRunningStep() && overlay.getRunningStep()->pending)
                overlay.nextStep(); // its timer would run down before the next step
        }
        overlay.clear();
        overlay.update(2.0);
        if (item) {
            if (marketOpen()) {
                game->marketClick(gameId::kMarketCancel, nullptr);
                for (int i = 0; i < 120; ++i)
                    game->update();
            }
            game->leaveLevel();
        } else if (name == "Shop_Menu")
            game->shopClick(gameId::kShopClose);
    }

    /// With DW_LAYOUT_SHOTS naming a folder, the screen with the step as a player sees it, as a PNG.
    void picture(TutorialManager& overlay, const std::string& name, int n, int width) {
        const char* folder = std::getenv("DW_LAYOUT_SHOTS");
        Canvas* canvas = activeCanvas();
        if (!folder || !canvas)
            return;
        const std::vector<platform::Rect> framesSeen = frames->frames;
        const std::vector<e2e::DrawnArrow> arrowsSeen = frames->arrows;
        // Faded in, the arrow at the near end of its swing again.
        overlay.update(1.0);
        overlay.update(1.0);
        canvas->beginFrame(0xFF000000u);
        canvas->drawThroughPostEffects(*game);
        game->drawGui(false);
        overlay.draw();
        std::string safe;
        for (char c : name)
            safe += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        canvas->saveBackBuffer(std::string(folder) + "/" + std::to_string(width) + "-" + safe + "-" +
                               std::to_string(n) + ".png");
        canvas->endFrameUnshown();
        frames->frames = framesSeen;
        frames->arrows = arrowsSeen;
    }

    /// What is wrong with the step as drawn now.
    std::vector<std::string> faultsOf(const TutorialStep& step, const std::string& where, int width,
                                      int height) const {
        std::vector<std::string> found;
        e2e::StepTarget target;
        bool hasTarget = false;
        const int type = step.clickType == tutorialClick::kDialog ? step.savedType : step.clickType;
        // What the step points at as the player sees it: the words and pictures its element
        // draws, the marker's picture, or the field or building in its area.
        Canvas* canvas = activeCanvas();
        if (GuiElement* e = step.findTarget(); e && canvas) {
            target.pixels = e2e::drawnPixels(*canvas, *e);
            target.box = target.pixels.box;
            hasTarget = true;
            if (target.pixels.empty())
                found.push_back(where + "the element it points at draws nothing");
        } else if (type == tutorialClick::kRect) {
            hasTarget = e2e::drawnThingIn(*game, world(), step.rect, target.box);
            if (!hasTarget)
                found.push_back(
                    where + "its area " +
                    e2e::show({step.rect.left, step.rect.top, step.rect.right, step.rect.bottom}) +
                    " holds nothing the player sees");
            else if (LevelItem* marker = markerIn(step.rect); marker && canvas) {
                target.pixels = e2e::drawnPixels(*canvas, [marker] { marker->draw(); });
                target.box = target.pixels.box;
            }
        }
        // A step that points at nothing, or at a creature that walks or blows about, shows no
        // arrow: one would point at whatever the step before pointed at.
        if ((!hasTarget || !creatureOf(dialogName).empty()) && !frames->arrows.empty())
            found.push_back(
                where + "an arrow shows at " + e2e::show(frames->arrows.front().box) +
                (hasTarget ? " though what the step names moves" : " though the step points at nothing"));
        std::vector<e2e::NamedThing> named = e2e::namedThings(*game, world(), step.text);
        const int id = step.findTarget() ? step.targetId : -1;
        // The seed the player clicked in the step before: the pointer still rests on it, and its
        // tooltip shows beside it while this step is read.
        if (GuiElement* seed = seedClicked >= 0 ? game->findElement(seedClicked) : nullptr) {
            const platform::Rect r = e2e::rectOf(seed);
            named.push_back(
                {"the clicked seed's tooltip",
                 tooltipAt({float(r.left + r.right) / 2.f, float(r.top + r.bottom) / 2.f}, width, height)});
        }
        if (seedsFollow)
            for (int seed : {gameId::kSeedPapyrus, gameId::kSeedMais, gameId::kSeedZuckerrohr})
                if (GuiElement* e = game->findElement(seed); e && e->getBehaviour().visible)
                    named.push_back({"a seed a later step explains", e2e::rectOf(e)});
        if (isSeed(id)) {
            // The seed's tooltip, shown while the mouse rests where the arrow points (when one
            // shows) or on the middle of the seed, where a person aims.
            const TutorialManager* overlay = Engine::getInstance()->getTutorialManager();
            if (overlay->showsArrow()) {
                const e2e::DrawnArrow a = e2e::restingArrow(*overlay, step);
                named.push_back({"the seed's tooltip", tooltipAt(a.tip, width, height)});
            }
            const platform::Rect seed = e2e::rectOf(step.findTarget());
            const platform::Vec2 middle{float(seed.left + seed.right) / 2.f,
                                        float(seed.top + seed.bottom) / 2.f};
            named.push_back({"the seed's tooltip", tooltipAt(middle, width, height)});
        }
        for (const std::string& f : e2e::stepLayoutFaults(
                 frames->frames, frames->arrows, hasTarget ? &target : nullptr, named, width, height, where))
            found.push_back(f);
        if (hasTarget && !frames->arrows.empty())
            for (const std::string& f : swingFaults(step, target, where))
                found.push_back(f);
        if (hasTarget && !step.findTarget() && type == tutorialClick::kRect)
            for (const std::string& f : areaFaults(step, where))
                found.push_back(f);
        if (const Level* level = world()) {
            // The coins a sowing click costs float up from here while the next step shows.
            const platform::Rect coins{170, height - 150, 230, height - 100};
            // A field's thirst drop shows over it once it is sown: over the field a step points at,
            // and over every field when a tip comes while the level runs.
            const bool midLevel = isTip(dialogName);
            for (const e2e::DrawnArrow& a : frames->arrows) {
                for (Feld* f : level->getFelder())
                    if ((midLevel ||
                         (hasTarget && f->getPoly() && target.box == f->getPoly()->getBoundingRect())) &&
                        e2e::overlaps(a.box, dropSpot(*f)))
                        found.push_back(where + "the arrow " + e2e::show(a.box) +
                                        " stands where the thirst drop of " + f->getName(false) + " shows, " +
                                        e2e::show(dropSpot(*f)));
                if (afterSowing && e2e::overlaps(a.box, coins))
                    found.push_back(where + "the arrow " + e2e::show(a.box) +
                                    " stands where the coins spent show, " + e2e::show(coins));
            }
        }
        return found;
    }
    /// The field, building or marker the game's hit tests find under the middle of the step's
    /// area, or null.
    const void* thingOfArea(const TutorialStep& step) const {
        const platform::Vec2 mid{float(step.rect.left + step.rect.right) / 2.f,
                                 float(step.rect.top + step.rect.bottom) / 2.f};
        for (const e2e::Clickable& c : e2e::clickablesAt(*game, world(), mid))
            if (!c.element)
                return c.which;
        return nullptr;
    }
    /// A click the step takes (anywhere strictly inside its area) must land on the thing the area
    /// holds and on nothing else; one beside it would close the step and do nothing. Looked at on
    /// a grid of points over the area, its edges just inside.
    std::vector<std::string> areaFaults(const TutorialStep& step, const std::string& where) const {
        const void* thing = thingOfArea(step);
        if (!thing)
            return {}; // the area holds nothing: said above
        constexpr int kGrid = 4;
        std::string wrong;
        for (int i = 0; i <= kGrid; ++i)
            for (int j = 0; j <= kGrid; ++j) {
                const ScreenRect& r = step.rect;
                const platform::Vec2 p{float(r.left) + 1.f + float(r.right - r.left - 2) * float(i) / kGrid,
                                       float(r.top) + 1.f + float(r.bottom - r.top - 2) * float(j) / kGrid};
                bool on = false;
                std::string others;
                for (const e2e::Clickable& c : e2e::clickablesAt(*game, world(), p))
                    if (c.which == thing)
                        on = true;
                    else
                        others += " " + c.name;
                if (on && others.empty())
                    continue;
                wrong += (wrong.empty() ? "" : "; ") + std::string("(") + std::to_string(int(p.x)) + ", " +
                         std::to_string(int(p.y)) + ") " + (others.empty() ? "off it" : "on" + others);
            }
        if (wrong.empty())
            return {};
        return {where + "its area " +
                e2e::show({step.rect.left, step.rect.top, step.rect.right, step.rect.bottom}) +
                " reaches beyond the thing it holds: " + wrong};
    }
    /// What is wrong with the arrow's tip over its whole swing (e2e::swingFaults): what the step
    /// points at is its element, with its drawn pixels, or the field, building or marker the
    /// game's hit tests find under the middle of its area.
    std::vector<std::string> swingFaults(const TutorialStep& step, const e2e::StepTarget& target,
                                         const std::string& where) const {
        const TutorialManager* overlay = Engine::getInstance()->getTutorialManager();
        GuiElement* element = step.findTarget();
        const void* thing = element ? nullptr : thingOfArea(step);
        if (!element && !thing)
            return {}; // the area holds nothing: said above
        const auto has = [&](platform::Vec2 p) {
            for (const e2e::Clickable& c : e2e::clickablesAt(*game, world(), p))
                if (c.which == thing)
                    return true;
            return false;
        };
        const auto look = [&](platform::Vec2 p) {
            e2e::ClickLook seen;
            for (const e2e::Clickable& c : e2e::clickablesAt(*game, world(), p))
                if (element ? !e2e::isWithin(c.element, element) : c.which != thing)
                    seen.others.push_back(c.name);
            if (element) {
                seen.onTarget = target.pixels.near(p, 0);
                seen.touchesTarget = target.pixels.near(p, e2e::kTipReach);
                return seen;
            }
            seen.onTarget = has(p);
            constexpr float r = float(e2e::kTipReach);
            for (const platform::Vec2 d :
                 {platform::Vec2{-r, 0.f}, {r, 0.f}, {0.f, -r}, {0.f, r}, {-r, -r}, {r, -r}, {-r, r}, {r, r}})
                seen.touchesTarget = seen.touchesTarget || has({p.x + d.x, p.y + d.y});
            seen.touchesTarget = seen.touchesTarget || seen.onTarget;
            return seen;
        };
        return e2e::swingFaults(e2e::swingOf(*overlay, step), look, where);
    }
    /// The level marker on the selection map under the middle of the area, or null.
    LevelItem* markerIn(const ScreenRect& area) const {
        if (world())
            return nullptr;
        const platform::Vec2 mid{float(area.left + area.right) / 2.f, float(area.top + area.bottom) / 2.f};
        for (const auto* list : {&game->getTutorialItems(), &game->getLevelItems()})
            for (const auto& item : *list)
                if (item->visible && e2e::contains(e2e::drawnBox(*item), mid))
                    return item.get();
        return nullptr;
    }
    /// Where a field's thirst drop (and its ripe sign) shows: over the middle of its top edge.
    static platform::Rect dropSpot(const Feld& f) {
        const platform::Rect b = f.getPoly() ? f.getPoly()->getBoundingRect() : platform::Rect{};
        constexpr int kHint = 48;
        const int left = b.left + (b.right - b.left) / 2 - kHint / 2;
        return {left, b.top - kHint, left + kHint, b.top};
    }
    /// The seed button's tooltip with the mouse at m, with its frame.
    static platform::Rect tooltipAt(platform::Vec2 m, int width, int height) {
        platform::Rect box{int(m.x + 50.f), int(m.y), int(m.x + 350.f), int(m.y + 100.f)};
        if (box.right > width)
            box = {int(m.x - 300.f), box.top, int(m.x), box.bottom};
        if (box.bottom > height)
            box = {box.left, int(m.y - 100.f), box.right, int(m.y)};
        return growRect(box.left, box.top, box.right, box.bottom, 20);
    }

    e2e::FrameRecorder* frames = nullptr;
    std::vector<Rohstoff*> noGoods;
    std::string dialogName;
    /// The step before asked the player to sow, which costs coins.
    bool afterSowing = false;
    /// The seed button the step before asked the player to click, or -1.
    int seedClicked = -1;
    /// How many steps of the dialog come before the one that points at a seed (0: none does).
    int seedsAhead = 0;
    /// A later step of the dialog explains the seeds.
    bool seedsFollow = false;
    static bool isSeed(int id) {
        return id == gameId::kSeedPapyrus || id == gameId::kSeedZuckerrohr || id == gameId::kSeedMais;
    }
};

class GameTutorialLayout : public e2e::WindowSizeTest {};

TEST_P(GameTutorialLayout, EveryBoxAndTheAvatarLeaveWhatTheStepPointsAtInView) {
    E2E_SKIP_WITHOUT_SAMPLE_DATA();
    expectLookedAtWithoutFault<GameLayoutLooker>(GameLayoutLooker::stepsSeen, 25,
                                                 "every dialog of the game's tutorial file");
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, GameTutorialLayout,
                         ::testing::Values(e2e::WindowSize{800, 600}, e2e::WindowSize{1024, 768},
                                           e2e::WindowSize{1920, 1080}),
                         e2e::windowSizeName);

} // namespace
