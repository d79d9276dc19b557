#pragma once
// The one reader of the game's data files. Every loader (configuration trees, textures, effects,
// meshes, fonts, sounds) asks it for a file's bytes by the name the game gives it
// ("\Game\LevelData\Objekte.cfg", letters in any case, '\' or '/' between folders):
// - one leading backslash is dropped, so names built as "\" + file work everywhere;
// - with an open archive the member is read from it, and only from it (no loose fallback);
// - without one the loose file is read relative to the working folder through the
//   case-insensitive path resolver.
// Loaders that try several folders call it once per folder (SearchPath::makePath) and log each
// attempt themselves. Main thread only (the archive's read position is shared).
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

class GobArchive;

/// How the bytes are returned: Binary as stored; Text turns CR LF into LF in loose files, as a
/// text-mode read does (archive members are always returned as stored).
enum class GameFileMode { Binary, Text };

/// The file's whole bytes, or nothing when it is missing or cannot be read whole.
std::optional<std::vector<std::uint8_t>> readGameFile(std::string_view name, GobArchive* archive,
                                                      GameFileMode mode = GameFileMode::Binary);
