// Fuzz target: the card shop's cards (prices, unlocks, pictures) read as the game screen builds
// its shop, the shop window shown and drawn.
// Input: the bytes of "Game\Shop.cfg"; every other file is the sample data's. Seeds: the sample's file.
//
// The shop is rebuilt whole on the game screen that stays open (a full build replaces every card).
#include "GameData.h"

namespace {

void runInput(const std::uint8_t* data, std::size_t size) {
    fuzzdata::writeBytes(fuzzdata::dataFile("Game\\Shop.cfg"), fuzzdata::text(data, size));
    Game& game = fuzzdata::warmGame();
    game.buildShop("", false);
    if (game.getShopWindow())
        game.showWindow(gameWindow::kShop);
    fuzzdata::runFrames(game, 1);
    game.showWindow(gameWindow::kMap);
}

} // namespace

GAME_DATA_FUZZ_TARGET(nullptr, runInput)
