// Fuzz target: the card shop's cards (prices, unlocks, pictures) read as Play opens the game screen.
// Input: the bytes of "Game\Shop.cfg"; every other file is the sample data's. Seeds: the sample's file.
#include "GameData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!fuzzdata::setUp())
        return 0;
    fuzzdata::writeBytes(fuzzdata::dataFile("Game\\Shop.cfg"), fuzzdata::text(data, size));
    fuzzdata::openGameScreen([](Game& game) {
        game.buildShop("", false);
        if (game.getShopWindow())
            game.showWindow(gameWindow::kShop);
    });
    return 0;
}
