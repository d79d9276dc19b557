// Fuzz target: the game screen's configuration (its background, story dialogs, the map's level
// pictures and sounds, the level list it names) read as the game screen reads it, then a frame of
// the map run and drawn. Input: the bytes of "Game\Game.cfg"; every other file is the sample
// data's. Seeds: the sample's file.
//
// The configuration is read again on the game screen that stays open; what an earlier read made
// is replaced.
#include "GameData.h"

// The data, the shell and the game screen are made before the first input, so that what they
// reach is not taken for what an input reached.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzdata::fuzzerFlags(argc, argv, true);
    fuzzdata::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!fuzzdata::setUp())
        return 0;
    fuzzdata::writeBytes(fuzzdata::dataFile("Game\\Game.cfg"), fuzzdata::text(data, size));
    Game& game = fuzzdata::warmGame();
    game.setGameState(kLevelSelection); // an earlier input may have sent it back to the menu
    game.loadConfig("Game\\Game.cfg");
    game.showWindow(gameWindow::kMap);
    fuzzdata::runFrames(game, 1);
    return 0;
}
