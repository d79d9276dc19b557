#pragma once
// The check, before anything is loaded or written, that the working folder holds game data the
// game can start on: the archive when there is one, the fonts, the language file, the part lists
// of the menu and the game with their sheet pictures, the game configuration and its level list.
// Without them the window would stay black or show no texts. Main thread only.
#include <string>

class GobArchive;

/// "" when the data can be started on; else a message for the player that names the first file
/// that is missing or broken (and the archive, when it is damaged or no regular file). A file
/// that holds no tree, or is cut short inside it, is broken, and so is a level list that lists
/// no levels; an archive that opens but is cut short (its table or its members run past its
/// end) is named itself, loose files or not. archive: the open resource
/// archive or null; every file is read through the one game-file reader, as the game reads it.
std::string checkGameData(GobArchive* archive);
