// Fuzz target: the level list and the level items built from it as Play opens the game screen (positions,
// goals, times, buildings, the results of the saved game placed on them). Input: the bytes of
// "Game\Levels.cfg"; every other file is the sample data's. Seeds: the sample's file.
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
    fuzzdata::writeBytes(fuzzdata::dataFile("Game\\Levels.cfg"), fuzzdata::text(data, size));
    fuzzdata::openGameScreen();
    return 0;
}
