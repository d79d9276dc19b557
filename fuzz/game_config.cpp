// Fuzz target: the game screen's configuration (its pictures, windows, sounds, the map's background) read as
// Play opens the game screen. Input: the bytes of "Game\Game.cfg"; every other file is the sample data's.
// Seeds: the sample's file.
#include "GameData.h"

// The data, the shell and the game screen are made before the first input, so that what they
// reach is not taken for what an input reached.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzdata::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!fuzzdata::setUp())
        return 0;
    fuzzdata::writeBytes(fuzzdata::dataFile("Game\\Game.cfg"), fuzzdata::text(data, size));
    fuzzdata::openGameScreen();
    return 0;
}
