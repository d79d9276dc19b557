#pragma once
// Bounds for the counts and sizes the data files give. A value outside what the game can show is
// clamped and the clamp logged, so a hand-edited or damaged file costs neither memory nor time,
// and a number read as a double reaches an int only through a checked conversion.
#include <cstdint>
#include <string_view>

namespace databounds {

/// The largest file the game reads: every data file, loose or in the archive, and the settings
/// and profile files. Each is read whole into memory, and its loader keeps what it makes of it
/// beside the bytes until it is done (a configuration tree takes several times its text, a
/// picture's pixels many times its file), so the bound is one of memory, the same for every
/// kind: 256 MiB, with its decoded form within the memory of any machine the game runs on, and
/// far above what any asset of a game of this kind needs (a picture of 8192 x 8192 pixels stored
/// with no compression at all is 256 MiB). A larger file is refused without being read.
constexpr std::uint64_t kLargestFileBytes = std::uint64_t(256) << 20;

/// v as an int: truncated towards zero; NaN gives fallback; beyond the int range the nearest end.
int toIntChecked(double v, int fallback = 0);

/// value limited to [low, high]. When it lies outside, logs on the channel (level 1)
/// "<who>   <key> <value> clamped to <result>" and returns the nearer end.
int clampCount(int value, int low, int high, int channel, std::string_view who, std::string_view key);

} // namespace databounds
