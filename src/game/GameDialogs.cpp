// Story dialogs, the tutorial hooks of the game screen and its loading screen.
#include "game/Game.h"
#include "game/GameLog.h"

#include "core/Engine.h"
#include "core/FrameTimer.h"
#include "core/Node.h"
#include "core/Profil.h"
#include "gfx/MyGlobals.h"
#include "gfx/Textur.h"
#include "ui/Dialog.h"
#include "ui/LoadingScreen.h"
#include "ui/TutorialManager.h"

// Plays a story dialog over the current window, passes tutorial dialogs on and drives the loading
// screen. playDialog skips dialogs the profile has finished and unknown names; otherwise it saves
// window and state, which storyDialogStep restores at dia_kill. loadingStep does nothing until
// createLoadingScreen has run.
void Game::playDialog(std::string name) {
    // A second story dialog would take over the first one's saved state and window.
    if (storyDialog) {
        logGame("Game::playDialog", "Dialog l\xE4uft bereits, " + name + " wird nicht gestartet");
        return;
    }
    Profil* p = activeProfile();
    if (p && p->isDialogDone(name))
        return;
    for (const auto& node : dialogNodes)
        if (node->getName() == name) {
            storyDialog = std::make_unique<Dialog>(node.get());
            break;
        }
    if (!storyDialog)
        return;
    // Saved before the switch, because showWindow overwrites shownWindow.
    savedWindow = shownWindow;
    savedState = state;
    showWindow(gameWindow::kStoryDialog);
    state = kStoryDialog;
    // storyDialogStep starts the fade-in only on a frame delta below 0.1, so the time spent
    // building the dialog should not count into it.
    if (frameTimer) {
        frameTimer->tick();
        frameTimer->tick();
    }
}

void Game::showTutorialDialog(const std::string& name) {
    tutorialManager = engine->getTutorialManager();
    if (tutorialManager)
        tutorialManager->showDialog(name);
}

void Game::createLoadingScreen(int steps) {
    // The old screen goes first, before loadingPicture is replaced.
    loadingScreen.reset();
    Textur* picture = nullptr;
    if (gameTextureManager) {
        const std::string file = "Menu\\splash.png";
        const TexturRequest request(&file, nullptr, nullptr, globals ? globals->archive.get() : nullptr);
        picture = gameTextureManager->getTextur(&request, true);
    }
    loadingPicture = picture;
    const ScreenRect none;
    loadingScreen = std::make_unique<LoadingScreen>(picture, 0, 0, 1024, 768, 250, 769, 780, 834, 250, 835,
                                                    780, 900, steps, &none);
}

// Releases the picture but keeps the pointer, which releaseTextures clears later.
void Game::loadingDone() {
    if (loadingPicture)
        loadingPicture->releasePicture();
}

void Game::loadingStep(const std::string& caption, int increment) {
    if (loadingScreen)
        loadingScreen->step(increment, caption);
}
