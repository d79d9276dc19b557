// Fuzz target: the saved game of the active player ("SAVEGAME": the results placed on the level
// items, the points, and a running level rebuilt through the level world and restored into it) as
// the game screen reads it with its level list, then a frame of the map or the level run and drawn.
// Input: the text of the SAVEGAME node, put into the player's entry of the profile file with the
// file's head and the entry's name around it. Seeds: a saved running level.
//
// The level list is read again on the game screen that stays open (which reads the saved game
// after it, as Play does); the level the input started is left again afterwards.
#include "GameData.h"

#include "gfx/GameFiles.h"

#include <string>

namespace {

void runInput(const std::uint8_t* data, std::size_t size) {
    // The sample's level list, read once: each input's items are built from it.
    static const std::shared_ptr<const Node> levels = loadGameTree("Game\\Levels.cfg");
    if (!levels)
        return;
    const std::string file = "<>\r\n \t</>\r\n<PROFILE>\r\n<PROFIL>\r\n\t<NAME> \"Fuzz\" </NAME>\r\n" +
                             std::string(fuzzdata::text(data, size)) + "\r\n</PROFIL>\r\n</PROFILE>\r\n";
    fuzzdata::writeBytes(fuzzdata::settingsFile().parent_path() / "Profil.prf", file);
    Game& game = fuzzdata::warmGame();
    game.setGameState(kLevelSelection); // an earlier input may have sent it back to the menu
    game.loadLevelItems(levels);
    fuzzdata::runFrames(game, 1);
    game.leaveLevel();
}

} // namespace

GAME_DATA_FUZZ_TARGET(nullptr, runInput)
