// Fuzz target: the level list and the level items built from it as the game screen builds its map
// (positions, goals, times, buildings, the results of the saved game placed on them), then a
// frame of the map run and drawn. Input: the bytes of "Game\Levels.cfg"; every other file is the
// sample data's. Seeds: the sample's file.
//
// The list is read again on the game screen that stays open; its items replace the earlier ones.
#include "GameData.h"

#include "gfx/GameFiles.h"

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
    fuzzdata::writeBytes(fuzzdata::dataFile("Game\\Levels.cfg"), fuzzdata::text(data, size));
    Game& game = fuzzdata::warmGame();
    game.setGameState(kLevelSelection); // an earlier input may have sent it back to the menu
    game.loadLevelItems(loadGameTree("Game\\Levels.cfg"));
    game.showWindow(gameWindow::kMap);
    fuzzdata::runFrames(game, 1);
    return 0;
}
