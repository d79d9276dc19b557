#pragma once
// The one reader of the game's data files. Every loader (configuration trees, textures, effects,
// meshes, fonts, sounds) asks it for a file's bytes by the name the game gives it
// ("\Game\LevelData\Objekte.cfg", letters in any case, '\' or '/' between folders):
// - one leading backslash is dropped, so names built as "\" + file work everywhere;
// - with an open archive the member is read from it, and only from it (no loose fallback);
// - without one the loose file is read relative to the working folder through the
//   case-insensitive path resolver, and only when it is a regular file inside the game's
//   folders (see platform::readConfinedFile; main.cpp names the folders);
// - a file or member larger than databounds::kLargestFileBytes is not read, whatever its kind,
//   and neither is one the memory cannot hold at the moment.
// A file that is there but refused is logged on channel 0 with its name and the reason; a missing
// file is left to the caller to report. Loaders that try several folders call it once per folder
// (SearchPath::makePath) and log each attempt themselves. Main thread only (the archive's read
// position is shared).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class GobArchive;

/// How the bytes are returned: Binary as stored; Text turns CR LF into LF in loose files, as a
/// text-mode read does (archive members are always returned as stored).
enum class GameFileMode { Binary, Text };

/// The file's whole bytes, or nothing when it is missing, refused or cannot be read whole.
std::optional<std::vector<std::uint8_t>> readGameFile(std::string_view name, GobArchive* archive,
                                                      GameFileMode mode = GameFileMode::Binary);

/// What readGameFileChecked found.
struct GameFileRead {
    /// The bytes, when the file was read.
    std::optional<std::vector<std::uint8_t>> bytes;
    /// Empty when read or missing; else why the file was not used ("is larger than 268435456
    /// bytes", "is too large to be held in memory", "is outside the game's folders", "is not a
    /// regular file", ...).
    std::string refused;
};
/// As readGameFile, with the reason a file that is there was not used (nothing is logged).
GameFileRead readGameFileChecked(std::string_view name, GobArchive* archive,
                                 GameFileMode mode = GameFileMode::Binary);

/// The reason of GameFileRead::refused as a clause for a log line: "it is larger than 268435456
/// bytes", "it cannot be read (Permission denied)".
std::string refusalText(std::string_view refused);
