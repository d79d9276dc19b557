// Fuzz target: the level list and the level items built from it as the game screen builds its map
// (positions, goals, times, buildings, the results of the saved game placed on them), then a
// frame of the map run and drawn. Input: the bytes of "Game\Levels.cfg"; every other file is the
// sample data's. Seeds: the sample's file.
//
// The list is read again on the game screen that stays open; its items replace the earlier ones.
#include "GameData.h"

#include "gfx/GameFiles.h"

namespace {

void runInput(const std::uint8_t* data, std::size_t size) {
    fuzzdata::writeBytes(fuzzdata::dataFile("Game\\Levels.cfg"), fuzzdata::text(data, size));
    Game& game = fuzzdata::warmGame();
    game.setGameState(kLevelSelection); // an earlier input may have sent it back to the menu
    game.loadLevelItems(loadGameTree("Game\\Levels.cfg"));
    game.showWindow(gameWindow::kMap);
    fuzzdata::runFrames(game, 1);
}

} // namespace

GAME_DATA_FUZZ_TARGET(nullptr, runInput)
