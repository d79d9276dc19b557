// Fuzz target: the game screen's configuration (its background, story dialogs, the map's level
// pictures and sounds, the level list it names) read as the game screen reads it, then a frame of
// the map run and drawn. Input: the bytes of "Game\Game.cfg"; every other file is the sample
// data's. Seeds: the sample's file.
//
// The configuration is read again on the game screen that stays open; what an earlier read made
// is replaced.
#include "GameData.h"

namespace {

void runInput(const std::uint8_t* data, std::size_t size) {
    fuzzdata::writeBytes(fuzzdata::dataFile("Game\\Game.cfg"), fuzzdata::text(data, size));
    Game& game = fuzzdata::warmGame();
    game.setGameState(kLevelSelection); // an earlier input may have sent it back to the menu
    game.loadConfig("Game\\Game.cfg");
    game.showWindow(gameWindow::kMap);
    fuzzdata::runFrames(game, 1);
}

} // namespace

GAME_DATA_FUZZ_TARGET(nullptr, runInput)
