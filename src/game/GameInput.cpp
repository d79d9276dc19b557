// The game screen as an input receiver: hovering, the click road by state and element id, the
// keys (Escape, F6, F7), focus loss and the screenshot.
#include "game/Game.h"
#include "game/GameLog.h"

#include "core/DInput.h"
#include "core/DSound.h"
#include "core/Engine.h"
#include "core/InputState.h"
#include "core/Profil.h"
#include "gfx/Canvas.h"
#include "gfx/MyGlobals.h"
#include "platform/base/Clock.h"
#include "platform/input/KeyCodes.h"
#include "ui/Dialog.h"
#include "ui/TutorialManager.h"
#include "world/LevelItem.h"

#include <string>

namespace key = platform::input::key;

void Game::mouseMove(InputState* input) {
    LevelItem* before = selectedItem;
    const platform::Vec2 m = input->getPosition();
    mouseHit(m.x, m.y);
    if (state != kLevelRunning && state != kLevelSelection && state != kLevelQuestion)
        return;
    if (shownWindow == gameWindow::kShop)
        return;
    if (level) {
        const int id = getHovered() ? getHovered()->getDesc().id : -1;
        if (id == gameId::kFenceLeft || id == gameId::kFenceRight || id == gameId::kPauseButton) {
            hoverTimer = 0.0;
            itemHovered = false;
            level->resetHoverTimer();
            return;
        }
        level->mouseMove(input, &toolMode);
    } else if (shownWindow == gameWindow::kMap) {
        hoverMap(input);
    }
    if (selectedItem && selectedItem == before && selectedItem->playable != 0) {
        itemHovered = true;
    } else {
        hoverTimer = 0.0;
        itemHovered = false;
    }
}

void Game::hoverMap(const Mouse* mouse) {
    bool hit = false;
    for (auto it = levelItems.rbegin(); it != levelItems.rend(); ++it) {
        (*it)->hovered = false;
        if ((*it)->isHit(mouse)) {
            (*it)->hovered = true;
            selectedItem = it->get();
            hit = true;
            break;
        }
    }
    for (auto it = tutorialItems.rbegin(); it != tutorialItems.rend(); ++it) {
        (*it)->hovered = false;
        if (!hit && (*it)->isHit(mouse)) {
            (*it)->hovered = true;
            selectedItem = it->get();
            hit = true;
        }
    }
    if (!hit)
        selectedItem = nullptr;
}

void Game::mapOpened() {
    if (level || state != kLevelSelection || shownWindow != gameWindow::kMap)
        return;
    // The item played last stays selected while its level runs; the map that opens again finds
    // what lies under the pointer now, which has not moved since, and starts its tooltip anew.
    hoverTimer = 0.0;
    itemHovered = false;
    if (DInput* input = engine ? engine->getDInput() : nullptr)
        hoverMap(input->getMouse());
    else
        selectedItem = nullptr;
}

void Game::startTest() {
    if (!selectedItem || level || selectedItem->playable == 0)
        return;
    Profil* p = activeProfile();
    if (selectedItem->name == "Level 1" && p && p->tutorial && !tutorialItems.empty() &&
        tutorialItems.back()->bestTime < 0.0) {
        showWindow(gameWindow::kTutorialFirst);
        return;
    }
    startLevel(selectedItem);
}

void Game::routeState2(int id, InputState* input, bool& ended) {
    ended = true;
    switch (id) {
    case gameId::kResume:
        state = kLevelRunning;
        if (pauseWindow)
            pauseWindow->fadeOut();
        showWindow(gameWindow::kHud);
        blurOut();
        return;
    case gameId::kToMainMenu:
        state = kBackToMenu;
        return;
    case gameId::kToSelection:
        leaveLevel();
        return;
    case gameId::kRestart:
        restartLevel();
        return;
    case gameId::kLevelStartOk:
        confirmLevelStart();
        return;
    default:
        break;
    }
    if (marketClick(id, input))
        return;
    ended = false;
    hitSaleSlot(input, false);
}

void Game::routeState7(int id, InputState*) {
    switch (id) {
    case gameId::kMapBack:
        if (backQuestion)
            backQuestion->fadeIn();
        return;
    case gameId::kBackYes:
        state = kBackToMenu;
        return;
    case gameId::kBackNo:
        if (backQuestion)
            backQuestion->fadeOut();
        return;
    case gameId::kNoticeYes:
        // Without a main list there is nothing to start: back to the map.
        if (levelItems.empty()) {
            showWindow(gameWindow::kMap);
            return;
        }
        selectedItem = levelItems.front().get();
        startLevel(selectedItem);
        return;
    case gameId::kNoticeNo:
        showWindow(gameWindow::kMap);
        mapOpened();
        return;
    default:
        break;
    }
    // Only a click on the map itself starts the level under the mouse: the buttons, cards and
    // panels lying over the map keep a stale hovered item from starting.
    if (shopClick(id) || id != gameId::kMapRoot)
        return;
    startTest();
}

void Game::mouseLDown(InputState* input) {
    logGame("Game::mouseLDown", "mousedown Event triggered!");
    if (globals && globals->clickSound)
        if (DSound* sound = engine->getDSound())
            sound->playSound(globals->clickSound);
    const platform::Vec2 m = input->getPosition();
    if (!mouseHit(m.x, m.y) || !getHovered())
        return;
    const int id = getHovered()->getDesc().id;
    tutorialManager = engine->getTutorialManager();
    // The pause menu stands over a tutorial step only when the window lost the focus while the
    // step showed: its buttons are the player's way on, which the step must not refuse or take.
    const bool pauseMenuButton =
        state == kLevelPaused && (id == gameId::kResume || id == gameId::kToMainMenu ||
                                  id == gameId::kToSelection || id == gameId::kRestart);
    if (tutorialManager && !pauseMenuButton) {
        const int answer = tutorialManager->checkClick(input, id);
        if (answer == 0)
            return;
        if (answer == 1 || answer == 2)
            tutorialManager->onClick();
        if (answer == 2)
            return;
    }

    if (state == kStoryDialog) {
        if (id == gameId::kStoryRoot) {
            if (storyDialog && storyDialog->state != fade_Out) {
                storyDialog->state = dia_swapscreen;
                storyDialog->fadeinalpha = 0.0;
            } else {
                logGame("Game::mouseLDown", "Dialog state: Dialog geklickt ... wird aber bereits ausgefadet");
            }
            return;
        }
        if (id == gameId::kStorySkip) {
            if (storyDialog)
                storyDialog->state = fade_Out;
            logGame("Game::mouseLDown", "Dialog state: Laststate: skip-button gedr\xFC"
                                        "ckt... wird ausgefadet...");
            return;
        }
    }
    if (state == kLevelQuestion && (id == gameId::kQuestionYes || id == gameId::kQuestionNo)) {
        if (level)
            level->answerQuestion(id == gameId::kQuestionYes);
        if (questionPanel)
            questionPanel->fadeOut();
        state = kLevelRunning;
        return;
    }
    if (state == kLevelPaused) {
        bool ended = false;
        routeState2(id, input, ended);
        if (ended)
            return;
    }
    if (state == kLevelRunning) {
        switch (id) {
        case gameId::kSeedPapyrus:
        case gameId::kSeedZuckerrohr:
        case gameId::kSeedMais:
            if (level)
                toolMode = id == gameId::kSeedPapyrus ? 1 : id == gameId::kSeedZuckerrohr ? 2 : 3;
            return;
        case gameId::kPauseButton:
            pause();
            return;
        default:
            if (level && (!marketPanel || marketPanel->getDesc().alpha <= 0.f))
                level->mouseLDown(input, &toolMode);
            break;
        }
    }
    if (state == kLevelWon && id == gameId::kWonOk) {
        finishLevel(true);
        return;
    }
    if (state == kLevelLost && id == gameId::kLostOk) {
        finishLevel(false);
        return;
    }
    if (state == kLevelSelection) {
        // A press without a move before it (the pointer at rest since the map opened or since a
        // window over it closed) acts on what lies under the pointer now, not on what the last
        // move found.
        if (!level && shownWindow == gameWindow::kMap) {
            LevelItem* before = selectedItem;
            hoverMap(input);
            if (selectedItem != before) {
                hoverTimer = 0.0;
                itemHovered = false;
            }
        }
        routeState7(id, input);
    }
}

void Game::mouseRDown(InputState* input) {
    const platform::Vec2 m = input->getPosition();
    if (!mouseHit(m.x, m.y) || !getHovered())
        return;
    const int id = getHovered()->getDesc().id;
    // The market panel and the pause button take no right click, not even for the map below.
    if (id == gameId::kMarketPanel || id == gameId::kPauseButton)
        return;
    if (id == gameId::kStoryRoot && storyDialog)
        storyDialog->printDetails();
    if (state == kLevelPaused && id == gameId::kLoadColumn)
        hitSaleSlot(input, true);
    shopRightClick(input);
    if (state != kLevelRunning || !level)
        return;
    if (toolMode != 0) {
        // The chosen seed is dropped; the hover shows the plain cursor again at once.
        toolMode = 0;
        level->mouseMove(input, &toolMode);
        return;
    }
    level->showInfoBox(input);
}

void Game::keyDown(InputState* input) {
    tutorialManager = engine->getTutorialManager();
    for (int i = 0; i < input->keyState.pressedCount(); ++i) {
        switch (input->keyState.getPressed(i)) {
        case key::Escape:
            if ((!tutorialManager || !tutorialManager->getRunning()) && state == kLevelRunning)
                pause();
            break;
        case key::F6:
            if (Profil* p = activeProfile(); p && p->name == "wexly")
                winNow = true;
            break;
        case key::F7:
            makeScreenshot();
            break;
        default:
            break;
        }
    }
}

void Game::focusLost() {
    if (state == kLevelRunning)
        pause();
}

void Game::makeScreenshot() {
    Canvas* canvas = activeCanvas();
    if (!canvas)
        return;
    canvas->beginFrame(0xFFFFFFFFu);
    drawScene();
    drawGui(true);
    const std::string name =
        "Dunewick_Screen_" + std::to_string(std::int32_t(platform::clock().tickCount())) + ".png";
    canvas->saveBackBuffer(name);
    // Nothing is presented: the window keeps the last frame drawn with the cursor.
    canvas->endFrameUnshown();
}
