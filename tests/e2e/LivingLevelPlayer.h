#pragma once
// A player that brings a level to life before it looks at it, for the whole-program tests and the
// benchmarks of the screens where a player acts: the first tutorial level with papyrus sown on
// four fields, then running with the pointer resting on sand or on a field, won with the testers'
// key, or lost (the lost window as the game shows it when a level cannot go on); or the paper
// mill's level (the third after the tutorials) in the middle of its play: papyrus growing on every
// field, the mill pressing the first harvest, a jackal after the crops (sent as the level's
// schedule sends one) and the pointer resting on a field. Clicks go through the game's own input.
#include "e2e/GameScreenPlayer.h"
#include "e2e/LevelFarmer.h"
#include "e2e/MenuPlayer.h"
#include "game/Game.h"
#include "game/GameTypes.h"
#include "platform/input/KeyCodes.h"
#include "world/Level.h"
#include "world/LevelItem.h"
#include "world/objects/Feld.h"
#include "world/objects/Objekte.h"

namespace e2e {

/// The living level a LivingLevelPlayer brings about.
enum class Living { OnSand, OnField, Won, Lost, Busy };

class LivingLevelPlayer : public GameScreenPlayer {
public:
    /// Makes the profile the way needs (the testers' for a win, every building card for the busy
    /// level) and the game screen.
    explicit LivingLevelPlayer(Living way) : way(way) {
        Profil* p = addPlayer(way == Living::Won ? "wexly" : "Player");
        if (way == Living::Busy)
            addEveryCard(*p);
        makeGame();
    }

    const Living way;

protected:
    static constexpr const char* kCropsLevel = "Tutorial Part 1";
    static constexpr const char* kBusyLevel = "Level 3";
    static constexpr int kFields = 4;

    /// One step towards the living level from the map, the level's start window, the running level
    /// or the pause menu; true once it stands (the won or the lost window shows, or the running
    /// level is as the way wants it with the pointer placed).
    bool bringAbout() {
        switch (game->getState()) {
        case kStoryDialog:
            readStory();
            return false;
        case kLevelSelection:
            openLevel();
            return false;
        case kLevelPaused:
            if (game->getShownWindow() == gameWindow::kLevelStart) {
                clickElement(gameId::kLevelStartOk, 30);
            } else if (way == Living::Lost) {
                // What the game does when the level cannot go on: the lost window over the blur.
                game->showWindow(gameWindow::kLost);
                game->setGameState(kLevelLost);
            }
            return false;
        case kLevelRunning:
            return way == Living::Busy ? busy() : growing();
        case kLevelWon:
        case kLevelLost:
            hands.releaseKeys();
            return true;
        default:
            return false;
        }
    }

    /// The first field's middle, where the pointer rests on it.
    static platform::Vec2 onField(const Level& level) {
        const platform::Rect b = level.getFelder().front()->getPoly()->getBoundingRect();
        return {float((b.left + b.right) / 2), float((b.top + b.bottom) / 2 + 15)};
    }

    ScriptedHands hands;

private:
    bool placed = false;

    void openLevel() {
        if (way != Living::Busy) {
            if (const LevelItem* item = tutorialItem(kCropsLevel))
                clickMarker(*item, 30);
            return;
        }
        // The map as a player who won the levels before it finds it.
        for (const auto& item : game->getLevelItems())
            if (item->name == kBusyLevel) {
                item->playable = 1;
                item->visible = true;
                clickMarker(*item, 30);
            }
    }

    /// The pointer to rest at p, once.
    void placePointer(platform::Vec2 p) {
        if (placed)
            return;
        ScriptedHands::moveTo(int(p.x), int(p.y));
        placed = true;
    }

    /// Sows four fields, then places the pointer or ends the level with a win or a loss.
    bool growing() {
        Level* level = world();
        if (!level)
            return false;
        int planted = 0;
        for (Feld* f : level->getFelder())
            planted += f->getFirstPflanze() != nullptr;
        if (planted < kFields && planted < int(level->getFelder().size())) {
            if (game->getToolMode() != 1) {
                clickElement(gameId::kSeedPapyrus, 10);
                return false;
            }
            const FarmMove move = fieldWork(*level);
            if (move.step == "sow")
                click(move.x, move.y, 10);
            return false;
        }
        switch (way) {
        case Living::OnSand:
            // Below the fields, left of the buildings.
            placePointer({float(canvasWidth() / 2), float(canvasHeight() - 40)});
            return true;
        case Living::OnField:
            placePointer(onField(*level));
            return true;
        case Living::Won:
            hands.press(platform::input::key::F6);
            rest(4);
            return false;
        default:
            clickElement(gameId::kPauseButton, 4);
            return false;
        }
    }

    /// Works the busy level until every field grows, the mill presses and a jackal walks.
    bool busy() {
        Level* level = world();
        if (!level)
            return false;
        Objekte* mill = nullptr;
        for (Objekte* b : level->getBuildings())
            if (b->getObjektTyp() == kTypGebaeude)
                mill = b;
        bool allGrowing = true;
        for (Feld* f : level->getFelder())
            allGrowing = allGrowing && f->getFirstPflanze() && !f->isHarvestable();
        const bool pressing = mill && mill->isBusy();
        if (allGrowing && pressing && !level->getAnimals().empty()) {
            placePointer(onField(*level));
            return true;
        }
        if (game->getToolMode() != 1) {
            clickElement(gameId::kSeedPapyrus, 10);
            return false;
        }
        if (const FarmMove move = fieldWork(*level)) {
            click(move.x, move.y, move.pause);
            return false;
        }
        float x = 0.f, y = 0.f;
        // The harvest goes into the storehouse, and two bundles from there into the mill.
        for (Rohstoff* g : level->getGoods())
            if (hitPoint(g, x, y)) {
                click(x, y, 10);
                return false;
            }
        if (mill && !pressing && level->countStored("Papyrus") >= 2 && hitPoint(mill, x, y)) {
            click(x, y, 10);
            return false;
        }
        if (pressing && level->getAnimals().empty())
            level->spawnTier("Jackal");
        return false;
    }
};

} // namespace e2e
