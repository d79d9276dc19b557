#pragma once
// The player of the benchmarks that measure one screen of the game: it goes from the selection
// map to the screen it is sent to, through the game's own input on the headless backend, and rests
// there.
#include "e2e/GameScreenPlayer.h"
#include "game/Game.h"
#include "game/GameTypes.h"
#include "world/LevelItem.h"

namespace benchsupport {

/// The screens a ScreenPlayer goes to: the map, the first level's start window, its won window
/// (shown over the pause menu), the pause menu over the running level, the running level.
enum class GameScreen { Map, LevelStart, Won, Pause, Running };

/// Goes from the selection map to the screen it is told, then rests; arrived() once that screen
/// shows and has settled. The target may change between runs of the main loop.
class ScreenPlayer final : public e2e::GameScreenPlayer {
public:
    explicit ScreenPlayer(GameScreen target) : target(target) {
        e2e::addPlayer("Bench");
        makeGame();
    }

    /// True once the screen it was sent to shows and has settled.
    bool arrived() const { return settled > 120; }

    GameScreen target;

private:
    static constexpr const char* kLevelName = "Tutorial Part 1";

    void play() override {
        if (arrived())
            return;
        switch (game->getState()) {
        case kStoryDialog:
            readStory();
            return;
        case kLevelSelection:
            if (target == GameScreen::Map) {
                ++settled;
                return;
            }
            if (const LevelItem* item = tutorialItem(kLevelName))
                clickMarker(*item, 30);
            return;
        case kLevelPaused:
            if (game->getShownWindow() == gameWindow::kLevelStart && target != GameScreen::LevelStart) {
                clickElement(gameId::kLevelStartOk, 30);
                return;
            }
            if (target == GameScreen::Won && game->getShownWindow() != gameWindow::kWon) {
                game->showWindow(gameWindow::kWon);
                return;
            }
            // The pause menu shows over the HUD; the level start window is a window of its own.
            if ((game->getShownWindow() == gameWindow::kLevelStart) == (target == GameScreen::LevelStart))
                ++settled;
            return;
        case kLevelRunning:
            if (target == GameScreen::Pause || target == GameScreen::Won) {
                clickElement(gameId::kPauseButton, 30);
                return;
            }
            if (target == GameScreen::Running)
                ++settled;
            return;
        default:
            return;
        }
    }

    int settled = 0;
};

} // namespace benchsupport
