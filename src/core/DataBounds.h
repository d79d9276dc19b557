#pragma once
// Bounds for the counts and sizes the data files give. A value outside what the game can show is
// clamped and the clamp logged, so a hand-edited or damaged file costs neither memory nor time,
// and a number read as a double reaches an int only through a checked conversion.
#include <string_view>

namespace databounds {

/// v as an int: truncated towards zero; NaN gives fallback; beyond the int range the nearest end.
int toIntChecked(double v, int fallback = 0);

/// value limited to [low, high]. When it lies outside, logs on the channel (level 1)
/// "<who>   <key> <value> clamped to <result>" and returns the nearer end.
int clampCount(int value, int low, int high, int channel, std::string_view who, std::string_view key);

} // namespace databounds
