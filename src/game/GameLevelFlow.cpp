// Moving between the selection map and a running level: the prerequisite check of a level item,
// the level start and its confirmation, the restart, leaving for the map, and the end of a level
// with its bookkeeping.
#include "game/Game.h"
#include "game/GameLog.h"

#include "core/DSound.h"
#include "core/Engine.h"
#include "core/Node.h"
#include "core/Profil.h"
#include "gfx/MyGlobals.h"
#include "gfx/MyPostEffect.h"
#include "gfx/MyPostEffectManager.h"
#include "gfx/Textur.h"
#include "ui/Background.h"
#include "ui/GameText.h"
#include "ui/TutorialManager.h"
#include "world/LevelItem.h"
#include "world/TexDetails.h"

#include <limits>
#include <utility>

namespace {

// How prerequisite messages name the buildings (keys in the data files' code page).
constexpr std::pair<const char*, const char*> kBuildingNames[] = {
    {"Kamelfarm", "Dromedary farm"},
    {"ZuckerZelt", "Sugar-tent"},
    {"Straussfarm", "Ostrich farm"},
    {"Sackn\xE4her", "Bag-sewer"},    // Sacknäher
    {"Papierm\xFChle", "Paper mill"}, // Papiermühle
    {"Schreibstube", "Typing room"},
    {"Bibliothek", "Library"},
    {"Windm\xFChle", "Wind mill"}, // Windmühle
    {"B\xE4"
     "ckerei",
     "Bakery"}, // Bäckerei
    {"Konditorei", "Confectionist"},
    {"Spinnerei", "Spinning factory"},
    {"F\xE4rberei", "Dye-works"}, // Färberei
    {"Webstube", "Weaving mill"},
    {"Dattelzelt", "Date-tent"},
    {"Kissenfabrik", "Pillow factory"},
};

std::string displayName(const std::string& key) {
    for (const auto& [building, shown] : kBuildingNames)
        if (key == building)
            return shown;
    return key;
}

} // namespace

bool Game::checkPrerequisites(LevelItem* item) {
    prerequisiteText.clear();
    const Node* buildings = item && item->levelNode ? item->levelNode->getChild(0, "BUILDINGS") : nullptr;
    if (!buildings) {
        missingBuilding.clear();
        return true;
    }
    Profil* p = activeProfile();
    auto holds = [&](const Node* requirement) {
        return p && p->hasUpgrade(requirement->getName(), requirement->getInt(1, 0));
    };
    for (int i = 0; const Node* child = buildings->getChild(i, ""); ++i) {
        const Node* failing = nullptr;
        if (!holds(child))
            failing = child;
        else if (const Node* site = child->getChild(0, ""); site && !holds(site))
            failing = site;
        if (!failing)
            continue;
        prerequisiteText += "\n\n";
        prerequisiteText +=
            formatText(gameText("VORRAUSSETZUNG"), {displayName(failing->getName()), failing->getInt(1, 0)});
        missingBuilding = failing->getName();
        return false;
    }
    missingBuilding.clear();
    return true;
}

void Game::startLevel(LevelItem* item) {
    if (!item || !checkPrerequisites(item))
        return;
    level.reset();
    level = levelFactory ? levelFactory(item, this) : nullptr;
    if (!level) {
        logGame("Game::startLevel", "Level " + item->name + " konnte nicht erstellt werden");
        loadingDone();
        return;
    }
    loadingDone();
    releaseMapPictures();
    state = kLevelPaused;
    showWindow(gameWindow::kLevelStart);
    if (isPostEffectActive(blurMenu.get()))
        blurIn();
    else if (blurMenu && globals && globals->postEffects)
        globals->postEffects->addPostEffect(blurMenu.get());
    for (auto& offer : seedOffers) {
        if (!offer->button)
            continue;
        offer->button->setAlpha(255.f);
        offer->button->getBehaviour().clickable = true;
    }
    for (const std::string& forbidden : level->getBuyMenu())
        for (auto& offer : seedOffers)
            if (offer->button && offer->plantName == forbidden) {
                offer->button->setAlpha(0.f);
                offer->button->getBehaviour().clickable = false;
            }
    if (DSound* sound = engine->getDSound())
        for (Sound* s : loopSounds)
            sound->playSoundLooped(s);
}

void Game::releaseMapPictures() {
    if (background && background->getTexturenManager())
        background->getTexturenManager()->releasePictures();
    if (gameTextureManager)
        for (const TexDetails* details : stateDetails)
            if (details)
                gameTextureManager->releasePicturesOf(details->texture);
}

void Game::confirmLevelStart() {
    showWindow(gameWindow::kHud);
    state = kLevelRunning;
    // The card shop's sheet (which also frames the start, won and lost windows) is not drawn
    // while the level runs: it gives its memory back and is read again for the next of them.
    if (gameTextureManager)
        gameTextureManager->releasePicturesOf(tex(gameTex::kShopHg));
    if (blurMenu && globals && globals->postEffects)
        globals->postEffects->removePostEffect(blurMenu.get());
    if (level)
        level->showLevelDialog();
}

void Game::restartLevel() {
    // The level's tutorial starts again from its first step once the new level runs; a dialog
    // left running would wait at its step for a target the new level does not have.
    dropLevelTutorial();
    level.reset();
    if (pauseWindow)
        pauseWindow->fadeOut();
    blurOut();
    if (selectedItem) {
        selectedItem->reset();
        startLevel(selectedItem);
    }
}

void Game::leaveLevel() {
    dropLevelTutorial();
    if (selectedItem)
        selectedItem->reset();
    showWindow(gameWindow::kMap);
    level.reset();
    state = kLevelSelection;
    if (pauseWindow)
        pauseWindow->fadeOut();
    toolMode = 0;
    blurOut();
    mapOpened();
}

void Game::dropLevelTutorial() {
    tutorialManager = engine->getTutorialManager();
    if (tutorialManager && tutorialManager->getRunningStep())
        tutorialManager->clear();
}

void Game::recordWin(LevelItem* item) {
    if (!item)
        return;
    // A count edited to the int limit stays there.
    if (item->finishCount < std::numeric_limits<int>::max())
        item->finishCount += 1;
    const double played = level ? level->getPlayedTime() : 0.0;
    if (played < item->bestTime || item->bestTime < 0.0) {
        item->bestTime = played;
        updateMedal(item);
    }
    addScore(item);
    winRecordedFor = item;
}

void Game::levelWon() {
    recordWin(selectedItem);
    // Written now, not when the player confirms the window: a crash while it shows keeps the win.
    saveGame();
}

void Game::finishLevel(bool won) {
    blurOut();
    showWindow(gameWindow::kMap);
    DSound* sound = engine->getDSound();
    if (sound)
        sound->stopAll();
    state = kLevelSelection;
    LevelItem* item = selectedItem;
    if (item)
        item->reset();
    if (won && item) {
        if (winRecordedFor != item)
            recordWin(item);
        winRecordedFor = nullptr;
        showWinOnMap(item);
    }
    toolMode = 0;
    level.reset();
    saveGame();
    mapOpened();
}

void Game::showWinOnMap(LevelItem* item) {
    item->finishing = true;
    // The sound service scales a request by the sound volume itself: queued at full volume.
    if (DSound* sound = engine->getDSound(); sound && levelItemSound)
        sound->queueRequest(new PlayRequest(levelItemSound, 100, 1, 0.5, 0.0, false));
    Profil* p = activeProfile();
    if (!item->storyDialogName.empty() && p && !p->isDialogDone(item->storyDialogName))
        playDialog(item->storyDialogName);
    if (item->name == "Tutorial Part 4") {
        tutorialManager = engine->getTutorialManager();
        if (tutorialManager)
            tutorialManager->showDialog("Tutende");
    }
    updateUnlocks(false);
}

void Game::finishUnfinishedWin() {
    const std::string name = std::exchange(unfinishedWin, std::string());
    for (auto* items : {&tutorialItems, &levelItems})
        for (auto& item : *items)
            if (item->name == name) {
                logGame("Game::finishUnfinishedWin", "the finish of " + name + " is shown now");
                showWinOnMap(item.get());
                saveGame();
                return;
            }
}
