#pragma once
// Text-format flags of the device font's text drawing. The numeric values are the ones the game's
// data and logic pass through, so they keep their historical values and names.
#include <cstdint>

namespace platform::gpu {

/// Left and top alignment (no flag set).
inline constexpr std::uint32_t DT_TOP = 0x0;
inline constexpr std::uint32_t DT_LEFT = 0x0;
/// Centre each line horizontally in the rectangle.
inline constexpr std::uint32_t DT_CENTER = 0x1;
/// Align each line to the rectangle's right edge.
inline constexpr std::uint32_t DT_RIGHT = 0x2;
/// Centre the whole block of lines vertically.
inline constexpr std::uint32_t DT_VCENTER = 0x4;
/// Align the whole block of lines to the rectangle's bottom edge.
inline constexpr std::uint32_t DT_BOTTOM = 0x8;
/// Break lines at blanks so that they fit the rectangle's width.
inline constexpr std::uint32_t DT_WORDBREAK = 0x10;
/// One line only: line-break characters do not start a new line.
inline constexpr std::uint32_t DT_SINGLELINE = 0x20;
/// Draw outside the rectangle too.
inline constexpr std::uint32_t DT_NOCLIP = 0x100;
/// Measure only: write the occupied rectangle back and draw nothing.
inline constexpr std::uint32_t DT_CALCRECT = 0x400;

} // namespace platform::gpu
