// Fuzz target: the game screen's tutorial dialogs ("Game\Tutorial.cfg": steps, texts, arrows and
// pictures of the overlay) read as the game screen reads them, then the first steps of a few of
// them shown and drawn.
// Input: the bytes of "Game\Tutorial.cfg"; every other file is the sample data's. Seeds: the
// sample's file.
//
// The overlay is made anew and loads the input on the game screen that stays open, as the game
// screen does when it reads its configuration.
#include "GameData.h"

#include "gfx/GameFiles.h"
#include "ui/TutorialManager.h"

namespace {

void runInput(const std::uint8_t* data, std::size_t size) {
    fuzzdata::writeBytes(fuzzdata::dataFile("Game\\Tutorial.cfg"), fuzzdata::text(data, size));
    Game& game = fuzzdata::warmGame();
    Engine* hub = Engine::getInstance();
    hub->resetTutorialOverlay();
    if (TutorialManager* tutorial = hub->getTutorialManager()) {
        tutorial->loadAll(&game, loadGameTree("Game\\Tutorial.cfg"));
        // Through the game screen, which takes the new overlay as its own.
        for (const char* name : {"Levelauswahl", "Tutorial1", "Shop_Menu", "Windhose"})
            game.showTutorialDialog(name);
    }
    fuzzdata::runFrames(game, 1);
}

} // namespace

GAME_DATA_FUZZ_TARGET(nullptr, runInput)
