#pragma once
// What a running Level needs of the screen that owns it: the game state, the question panel of
// the upgrade and rebuild questions, the tutorial dialogs, the loading screen of its
// construction, the market window and whether the level's tool cursor replaces the standard
// cursor. The game screen implements it; tests implement it with a small recorder.
//
// The Level never owns its owner; the owner outlives the Level. Main thread only.
#include "platform/base/Types.h"

#include <string>
#include <vector>

class GuiElement;
class Rohstoff;

/// The game states the Level reads and writes.
namespace gameState {
inline constexpr int kRunning = 1;
inline constexpr int kPausedUnderWindow = 2;
inline constexpr int kQuestion = 9;
} // namespace gameState

class LevelOwner {
public:
    virtual ~LevelOwner() = default;

    /// The game screen's state (1 level running, 2 window over the paused level, 9 question of
    /// the level, others as the game screen defines them).
    virtual int getGameState() const = 0;
    /// Sets the state; the Level sets 9 when it asks a question.
    virtual void setGameState(int state) = 0;

    /// The yes/no question panel (element of the game screen's windows), or null when there is
    /// none. The Level reads its alpha (0 or less: hidden), fades it in and writes the question
    /// into its descriptor's free text (GuiElementDesc::extra1).
    virtual GuiElement* getQuestionPanel() = 0;

    /// Starts the tutorial dialog of that name (the overlay ignores one that runs, is done or while
    /// the profile has the tutorial off).
    virtual void showTutorialDialog(const std::string& name) = 0;

    /// Replaces the loading screen by a new one of that many steps.
    virtual void createLoadingScreen(int steps) = 0;
    /// One loading step: draws and presents a loading frame with the caption, then adds the
    /// increment to the progress. Nothing without a loading screen.
    virtual void loadingStep(const std::string& caption, int increment) = 0;

    /// Opens the market window over the storehouse's own list of stored goods (not a copy; the
    /// window only points at the items).
    virtual void openSaleDialog(std::vector<Rohstoff*>* stored) = 0;

    /// Whether the game screen draws the level's tool cursor instead of the standard cursor.
    virtual bool hasOwnCursor() = 0;

    /// The screen rectangles the game screen's HUD draws over the level (its panels and buttons);
    /// the Level keeps its info box clear of them. None by default.
    virtual std::vector<platform::Rect> hudAreas() { return {}; }
};
