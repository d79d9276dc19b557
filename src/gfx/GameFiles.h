#pragma once
// Reading the game's data files by the names the game gives them ("Game\LevelData\Objekte.cfg"):
// from the open resource archive when there is one, otherwise as loose files through the
// case-insensitive path resolver (readGameFile of core/GameFile.h). The level world, the game
// screen and the front end read every data file through these. Main thread only.
#include "core/Node.h"

#include <memory>
#include <string_view>

/// The data file parsed as a configuration tree, or null when it is missing or not a tree.
std::unique_ptr<Node> loadGameTree(std::string_view name);
