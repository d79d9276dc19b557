#pragma once
// The player of the benchmarks that measure one screen of the game: it goes from the selection
// map to the screen it is sent to, through the game's own input on the headless backend, and rests
// there.
#include "e2e/LivingLevelPlayer.h"
#include "game/Game.h"
#include "game/GameTypes.h"
#include "world/LevelItem.h"

namespace benchsupport {

/// The screens a ScreenPlayer goes to: the map, the first level's start window, its won window
/// (shown over the pause menu), the pause menu over the running level, the running level; and the
/// living levels of e2e::LivingLevelPlayer: the first level with crops growing, the pointer on sand
/// or on a field, won or lost; the busy paper mill's level.
enum class GameScreen {
    Map,
    LevelStart,
    Won,
    Pause,
    Running,
    GrowingOnSand,
    GrowingOnField,
    WonGrowing,
    LostGrowing,
    Busy
};

/// The living level of a screen (the others are not living: OnSand stands for them).
inline e2e::Living livingOf(GameScreen s) {
    switch (s) {
    case GameScreen::GrowingOnField:
        return e2e::Living::OnField;
    case GameScreen::WonGrowing:
        return e2e::Living::Won;
    case GameScreen::LostGrowing:
        return e2e::Living::Lost;
    case GameScreen::Busy:
        return e2e::Living::Busy;
    default:
        return e2e::Living::OnSand;
    }
}

/// Goes from the selection map to the screen it is told, then rests; arrived() once that screen
/// shows and has settled. The target may change between runs of the main loop (among the screens
/// that are not living levels: the living level is chosen when the player is made).
class ScreenPlayer final : public e2e::LivingLevelPlayer {
public:
    explicit ScreenPlayer(GameScreen target) : LivingLevelPlayer(livingOf(target)), target(target) {}

    /// True once the screen it was sent to shows and has settled.
    bool arrived() const { return settled > 120; }

    GameScreen target;

private:
    static constexpr const char* kLevelName = "Tutorial Part 1";

    bool living() const { return target >= GameScreen::GrowingOnSand; }

    void play() override {
        if (arrived())
            return;
        if (living()) {
            settled = bringAbout() ? settled + 1 : 0;
            return;
        }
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
