// Fuzz target: the card shop's cards (prices, unlocks, pictures) read as the game screen builds
// its shop, the shop window shown and drawn.
// Input: the bytes of "Game\Shop.cfg"; every other file is the sample data's. Seeds: the sample's file.
//
// The shop is rebuilt whole on the game screen that stays open (a full build replaces every card).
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
    fuzzdata::writeBytes(fuzzdata::dataFile("Game\\Shop.cfg"), fuzzdata::text(data, size));
    Game& game = fuzzdata::warmGame();
    game.buildShop("", false);
    if (game.getShopWindow())
        game.showWindow(gameWindow::kShop);
    fuzzdata::runFrames(game, 1);
    game.showWindow(gameWindow::kMap);
    return 0;
}
