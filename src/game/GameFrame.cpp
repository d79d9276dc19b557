// The game screen's states, its frame update, window switching, the blur behind the windows that
// pause the level, detaching from the input service and the destruction order.
#include "game/Game.h"
#include "game/GameLog.h"

#include "core/DInput.h"
#include "core/DSound.h"
#include "core/Engine.h"
#include "core/FrameTimer.h"
#include "core/Logger.h"
#include "core/Node.h"
#include "core/Profil.h"
#include "core/ProfilManager.h"
#include "core/SoundManager.h"
#include "gfx/Animation.h"
#include "gfx/MyGlobals.h"
#include "gfx/MyPE_EffectCombination.h"
#include "gfx/MyPostEffect.h"
#include "gfx/MyPostEffectManager.h"
#include "gfx/Textur.h"
#include "platform/base/CRuntime.h"
#include "ui/Background.h"
#include "ui/Dialog.h"
#include "ui/LoadingScreen.h"
#include "ui/TutorialManager.h"
#include "world/LevelItem.h"

#include <algorithm>

namespace {

MyPostEffectManager* postEffects(MyGlobals* globals) {
    return globals ? globals->postEffects.get() : nullptr;
}

} // namespace

Profil* Game::activeProfile() const {
    return profiles ? profiles->getActiveProfil() : nullptr;
}

Textur* Game::tex(int slot) const {
    return slot >= 0 && std::size_t(slot) < gameTextures.size() ? gameTextures[std::size_t(slot)] : nullptr;
}

bool Game::isPostEffectActive(MyPostEffect* effect) const {
    MyPostEffectManager* pe = postEffects(globals);
    if (!pe || !effect)
        return false;
    const PostEffectList& chain = pe->getChain();
    return std::find(chain.begin(), chain.end(), effect) != chain.end();
}

// "BlurMenu" may be missing from the post effects, or be an effect of another kind: only a
// combination is faded, and only a loaded copy joins the chain.
void Game::blurIn() {
    if (!blurMenu)
        return;
    if (auto* combination = dynamic_cast<MyPE_EffectCombination*>(blurMenu.get()))
        combination->fadeIn();
    if (MyPostEffectManager* pe = postEffects(globals))
        if (!isPostEffectActive(blurMenu.get()))
            pe->addPostEffect(blurMenu.get());
}

void Game::blurOut() {
    if (auto* combination = dynamic_cast<MyPE_EffectCombination*>(blurMenu.get()))
        combination->fadeOut();
}

void Game::pause() {
    blurIn();
    if (pauseWindow)
        pauseWindow->fadeIn();
    state = kLevelPaused;
}

void Game::showWindow(int window) {
    if (window < 0 || window >= gameWindow::kCount)
        return;
    for (int i = 0; i < gameWindow::kCount; ++i)
        setWindowVisible(i, false);
    setWindowVisible(window, true);
    shownWindow = window;
    currentWindow = window;
}

bool Game::hasOwnCursor() {
    if (questionPanel && questionPanel->getDesc().alpha > 10.f)
        return false;
    return level && level->hasToolCursor();
}

std::vector<platform::Rect> Game::hudAreas() {
    std::vector<platform::Rect> areas;
    GuiElement* hud = getWindow(gameWindow::kHud);
    if (!hud || !hud->getBehaviour().visible)
        return areas;
    // The HUD's root spans the whole screen and draws nothing over the map; its parts do.
    for (GuiElement* e : hud->collect()) {
        if (e == hud || !e->getBehaviour().visible)
            continue;
        const GuiRect& r = e->getRect();
        areas.push_back({int(r.x), int(r.y), int(r.x) + r.width, int(r.y) + r.height});
    }
    return areas;
}

void Game::detach() {
    if (DSound* sound = engine->getDSound())
        sound->stopAll();
    if (DInput* input = engine->getDInput()) {
        input->removeReceiver(this);
        input->activateAllBut(nullptr);
    }
}

void Game::storyDialogStep() {
    if (!storyDialog)
        return;
    if (storyDialog->state == notStarted && frameTimer && frameTimer->getDelta() < 0.1)
        storyDialog->state = fade_in;
    storyDialog->update();
    if (storyDialog->state != dia_kill)
        return;
    if (Profil* p = activeProfile())
        p->addDialogDone(storyDialog->getName());
    storyDialog.reset();
    state = savedState;
    showWindow(savedWindow);
    mapOpened();
}

void Game::update() {
    GUIDrawKlasse::update();
    const double dt = frameTimer ? frameTimer->getDelta() : 0.0;
    tutorialManager = engine->getTutorialManager();

    if (!level && shownWindow == gameWindow::kMap) {
        if (!unfinishedWin.empty() && state == kLevelSelection)
            finishUnfinishedWin();
        for (auto& item : levelItems)
            item->update();
        for (auto& item : tutorialItems)
            item->update();
        Profil* p = activeProfile();
        if (p && p->tutorial && state == kLevelSelection)
            showTutorialDialog("Levelauswahl");
    } else if (state == kLevelRunning && level) {
        if (!tutorialManager || tutorialManager->stepAllowsUpdate())
            level->update();
        bool won = false;
        if (level->goalsReached() || winNow) {
            winNow = false;
            if (tutorialManager)
                tutorialManager->clear();
            showWindow(gameWindow::kWon);
            blurIn();
            if (DSound* sound = engine->getDSound())
                sound->playSound(endRoundSound);
            state = kLevelWon;
            levelWon();
            won = true;
        }
        // A frame that reaches the goals counts as won even when the level could not go on.
        if (!won && !level->canContinue()) {
            showWindow(gameWindow::kLost);
            state = kLevelLost;
            if (tutorialManager)
                tutorialManager->clear();
            blurIn();
        }
    }

    storyDialogStep();

    for (Animation* a : animations)
        if (a)
            a->update(dt);
    if (itemHovered)
        hoverTimer += dt;

    if (level) {
        ambientTimer -= dt;
        if (ambientTimer < 0.0) {
            ambientTimer = Engine::randomRange(2.0, 10.0);
            if (!ambientSounds.empty()) {
                Sound* s = ambientSounds[std::size_t(platform::crtRand()) % ambientSounds.size()];
                if (DSound* sound = engine->getDSound())
                    sound->playSound(s);
            }
        }
    }

    if (background && shownWindow == gameWindow::kMap)
        background->update();
}

Game::~Game() {
    saveGame();
    // Normally detach() has done this; a Game deleted without it must not stay a receiver or the
    // post-effect chain's scene.
    if (DInput* input = engine->getDInput())
        input->removeReceiver(this);
    if (MyPostEffectManager* pe = postEffects(globals); pe && pe->game == this)
        pe->setGame(nullptr);
    Engine::getInstance()->resetTutorialOverlay();
    tutorialManager = nullptr;
    background.reset();
    DSound* sound = engine->getDSound();
    // The play queue points at the screen's sounds: stop it before they go.
    if (sound)
        sound->stopAll();
    if (soundManager)
        soundManager->clear();
    soundManager.reset();
    if (sound)
        sound->stopAll();
    animations.clear();
    animationManager.reset();
    loadingScreen.reset();
    // The level and the items refer to the textures; they go first.
    level.reset();
    storeList.clear();
    saleSlots.clear();
    buyList.clear();
    selectedItem = nullptr;
    levelItems.clear();
    tutorialItems.clear();
    texDetailsList.clear();
    stateDetails = {};
    seedOffers.clear();
    dialogNodes.clear();
    storyDialog.reset();
    if (blurMenu) {
        if (MyPostEffectManager* pe = postEffects(globals))
            pe->removePostEffect(blurMenu.get());
        blurMenu.reset();
    }
    // The windows hold pointers into the texture managers: delete them before the textures.
    clearWindows();
    releaseTextures();
    shopTextureManager.reset();
    logGame("Game::~Game", "release erfolgreich");
}
