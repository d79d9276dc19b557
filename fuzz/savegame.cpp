// Fuzz target: the saved game of the active player ("SAVEGAME": the results placed on the level
// items, the points, and a running level rebuilt through the level world and restored into it) as
// Play opens the game screen.
// Input: the text of the SAVEGAME node, put into the player's entry of the profile file with the
// file's head and the entry's name around it. Seeds: a saved running level.
#include "GameData.h"

#include <string>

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
    const std::string file = "<>\r\n \t</>\r\n<PROFILE>\r\n<PROFIL>\r\n\t<NAME> \"Fuzz\" </NAME>\r\n" +
                             std::string(fuzzdata::text(data, size)) + "\r\n</PROFIL>\r\n</PROFILE>\r\n";
    fuzzdata::writeBytes(fuzzdata::settingsFile().parent_path() / "Profil.prf", file);
    fuzzdata::openGameScreen();
    return 0;
}
