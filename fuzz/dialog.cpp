// Fuzz target: a story dialog (pictures, texts, figures, sounds and their timing) as the game
// screen plays the opening story to a player who has not seen it, run for a few frames.
// Input: the bytes of "Game\DialogData\Dialog1.cfg"; every other file is the sample data's.
// Seeds: the sample's story dialogs.
#include "GameData.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!fuzzdata::setUp())
        return 0;
    fuzzdata::writeBytes(fuzzdata::dataFile("Game\\DialogData\\Dialog1.cfg"), fuzzdata::text(data, size));
    if (Profil* player = fuzzdata::player())
        std::erase(player->dialogsDone, std::string("Dialog1"));
    fuzzdata::openGameScreen({}, 6);
    return 0;
}
