// Every tip of the game's tutorial file, shown where it comes up in the game (on the map, in the
// card shop, in its running level, a creature's tip with the creature there), is followed as a
// player follows it, through the game's own input: a step that asks for a click on what it points
// at gets that click where its arrow points, and a step that only explains is closed by a click on
// its box. A tip that comes while the level runs finds the fields sown. Closing a tip must change
// nothing else: no money spent, no bucket poured, no field sown
// or watered, no window opened, no building set to work, no creature clicked, no level started,
// no card bought; and the click must close it. At the three window sizes.
#include "core/Profil.h"
#include "core/ProfilManager.h"
#include "e2e/DrawnThings.h"
#include "e2e/GameScreenPlayer.h"
#include "e2e/PersonPacedPlayer.h"
#include "e2e/SampleRun.h"
#include "world/objects/Brunnen.h"
#include "world/objects/Pflanze.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/// What the player could change with a click, as numbers.
struct Look {
    std::vector<double> values;
    /// Each field's water, compared only upwards (plants drink by themselves).
    std::vector<double> water;
};

class TipCloser final : public e2e::GameScreenPlayer {
public:
    TipCloser() {
        Profil* p = ProfilManager::getInstance()->addProfil(std::make_unique<Profil>(), true);
        p->name = "Player";
        p->dialogsDone = {"Dialog1", "Dialog2", "Dialog3"};
        e2e::addEveryCard(*p);
        p->guthaben = 2000;
        makeGame();
        if (TutorialManager* overlay = Engine::getInstance()->getTutorialManager())
            for (const auto& d : overlay->getDialogs())
                names.push_back(d->name);
        // Nothing starts by itself: each dialog is shown once, where the test sets it up.
        p->tutorialDone = names;
    }

    static inline std::vector<std::string> faults;
    static inline int tipsClosed = 0;

protected:
    void play() override {
        TutorialManager* overlay = Engine::getInstance()->getTutorialManager();
        if (!overlay) {
            finish();
            return;
        }
        switch (phase) {
        case Phase::kNext:
            if (next >= names.size()) {
                finish();
                return;
            }
            goTo(names[next]);
            return;
        case Phase::kStarting:
            if (game->getShownWindow() == gameWindow::kLevelStart) {
                clickElement(gameId::kLevelStartOk, 10);
                return;
            }
            if (e2e::tipOf(names[next]) && sowAField())
                return;
            show(*overlay, names[next]);
            return;
        case Phase::kFollowing:
            follow(*overlay);
            return;
        case Phase::kChecking:
            check(*overlay);
            return;
        }
    }

private:
    enum class Phase { kNext, kStarting, kFollowing, kChecking };

    LevelItem* levelOf(const std::string& dialog) const { return e2e::levelWhereItComes(*game, dialog); }

    /// A tip that comes while the level runs finds its fields sown, so that a click through it would
    /// water one: the next click that sows, through the seed button and the field; false once every
    /// field holds a plant.
    bool sowAField() {
        const Level* level = world();
        if (!level || level->getMoney() < 10)
            return false;
        if (game->getToolMode() == 0)
            return clickElement(gameId::kSeedPapyrus, 4) || clickElement(gameId::kSeedMais, 4);
        for (Feld* f : level->getFelder())
            if (!f->getFirstPflanze() && f->getPoly()) {
                const platform::Rect b = f->getPoly()->getBoundingRect();
                click(float(b.left + b.right) / 2.f, float(b.top + b.bottom) / 2.f, 4);
                return true;
            }
        return false;
    }

    /// Leaves whatever shows and goes where the dialog comes up.
    void goTo(const std::string& name) {
        if (game->getLevel())
            game->leaveLevel();
        if (game->getShownWindow() == gameWindow::kShop)
            game->shopClick(gameId::kShopClose);
        if (LevelItem* item = levelOf(name)) {
            game->startLevel(item);
            phase = Phase::kStarting;
            rest(10);
            return;
        }
        if (name == "Shop_Menu") {
            clickElement(gameId::kMapShop, 10);
            phase = Phase::kStarting;
            return;
        }
        phase = Phase::kStarting;
        rest(4);
    }

    void show(TutorialManager& overlay, const std::string& name) {
        overlay.clear();
        overlay.update(2.0);
        if (const e2e::TipPlace* t = e2e::tipOf(name); t && t->creature[0] && world())
            world()->spawnTier(t->creature);
        overlay.clear();
        overlay.update(2.0);
        Profil* p = ProfilManager::getInstance()->getActiveProfil();
        std::erase(p->tutorialDone, name);
        overlay.showDialog(name);
        if (!overlay.getRunningStep())
            faults.push_back(name + " did not show");
        phase = Phase::kFollowing;
        rest(30); // the tip fades in, and the player reads it
    }

    void follow(TutorialManager& overlay) {
        const TutorialStep* step = overlay.getRunningStep();
        if (!step) {
            ++next;
            phase = Phase::kNext;
            return;
        }
        const int type = step->clickType == tutorialClick::kDialog ? step->savedType : step->clickType;
        const bool asks = e2e::asksForItsTarget(step->text);
        shown = step;
        shownText = step->text;
        where = overlay.getRunning()->name + " (" + step->text.substr(0, 40) + "...) at " +
                std::to_string(canvasWidth()) + "x" + std::to_string(canvasHeight());
        if (asks && (type == tutorialClick::kButton || type == tutorialClick::kRect)) {
            // What the tip asks for, where its arrow points (or, without an arrow, on the middle of
            // its element or its area, where a person aims).
            platform::Vec2 at{float(step->rect.left + step->rect.right) / 2.f,
                              float(step->rect.top + step->rect.bottom) / 2.f};
            if (type == tutorialClick::kButton && step->findTarget()) {
                const GuiRect& r = step->findTarget()->getRect();
                at = {float(r.x + r.width / 2), float(r.y + r.height / 2)};
            }
            if (overlay.getArrow() && overlay.showsArrow()) {
                const e2e::DrawnArrow a = e2e::restingArrow(overlay, *step);
                at = {a.tip.x + 4.f * a.towards.x, a.tip.y + 4.f * a.towards.y};
            }
            closing = false;
            click(at.x, at.y, 30);
            phase = Phase::kChecking;
            return;
        }
        before = look();
        beforeUpdate = step->update;
        closing = true;
        const platform::Vec2 at = e2e::stepBoxCentre(overlay, *step);
        click(at.x, at.y, 4);
        phase = Phase::kChecking;
    }

    void check(TutorialManager& overlay) {
        const TutorialStep* step = overlay.getRunningStep();
        if (step && step->pending) // the step's timer runs down after the click
            return;
        if (step == shown && step && step->text == shownText) {
            faults.push_back(where + ": the click " + (closing ? "on its box" : "it asks for") +
                             " did not close it");
            overlay.nextStep();
        }
        if (closing) {
            ++tipsClosed;
            const Look after = look();
            if (after.values != before.values)
                faults.push_back(where + ": closing it changed the game " +
                                 testing::PrintToString(before.values) + " -> " +
                                 testing::PrintToString(after.values));
            for (std::size_t i = 0; i < after.water.size() && i < before.water.size(); ++i)
                if (after.water[i] > before.water[i] + 0.5)
                    faults.push_back(where + ": closing it watered field " + std::to_string(i));
        }
        phase = Phase::kFollowing;
        rest(30);
    }

    Look look() const {
        Look l;
        Profil* p = ProfilManager::getInstance()->getActiveProfil();
        l.values = {double(game->getState()), double(game->getShownWindow()), double(game->getToolMode()),
                    double(game->getPoints()), double(p ? p->upgrades.size() : 0)};
        if (GuiElement* market = game->getMarketPanel())
            l.values.push_back(market->getDesc().alpha > 0.f ? 1.0 : 0.0);
        if (const Level* level = world()) {
            l.values.push_back(level->getMoney());
            l.values.push_back(level->getBrunnenLoads());
            l.values.push_back(double(level->getGoods().size()));
            for (Objekte* b : level->getBuildings())
                l.values.push_back(b->isBusy() ? 1.0 : 0.0);
            for (Tiere* a : level->getAnimals())
                l.values.push_back(a->getClicksLeft());
            for (Windhose* w : level->getWindhosen())
                l.values.push_back(w->getClicksLeft());
            for (Feld* f : level->getFelder()) {
                const Pflanze* plant = f->getFirstPflanze();
                l.values.push_back(plant ? 1.0 : 0.0);
                l.water.push_back(plant ? double(plant->water) : 0.0);
            }
        }
        return l;
    }

    std::vector<std::string> names;
    std::size_t next = 0;
    Phase phase = Phase::kNext;
    const TutorialStep* shown = nullptr;
    std::string shownText;
    std::string where;
    bool closing = false;
    bool beforeUpdate = false;
    Look before;
};

class TutorialTipClick : public e2e::WindowSizeTest {};

TEST_P(TutorialTipClick, ClosingATipChangesNothingElse) {
    E2E_SKIP_WITHOUT_SAMPLE_DATA();
    expectLookedAtWithoutFault<TipCloser>(TipCloser::tipsClosed, 15, "every tip that only explains");
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, TutorialTipClick,
                         ::testing::Values(e2e::WindowSize{800, 600}, e2e::WindowSize{1024, 768},
                                           e2e::WindowSize{1920, 1080}),
                         e2e::windowSizeName);

} // namespace
