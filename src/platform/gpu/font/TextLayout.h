#pragma once
// Line breaking and placement of a cp1252 text in a rectangle, independent of how glyphs look:
// the layout needs only the advance of each byte and the line height.
#include "platform/base/Types.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace platform::gpu {

/// One laid-out line: the bytes [begin, end) of the text (line-break characters and, when words
/// are broken, trailing blanks left out) and the position of its top-left corner.
struct TextLine {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
};

/// The lines of a text and the rectangle they occupy.
struct TextBlock {
    std::vector<TextLine> lines;
    /// The smallest rectangle holding every line box (lines are lineHeight high and as wide as
    /// their advances). An empty text gives an empty rectangle at the given rectangle's top-left.
    Rect bounds;
    /// The block's height: the number of lines times the line height.
    std::int32_t height = 0;
};

/// Lays out a cp1252 text in rect with the text-format flags of TextFormat.h.
/// - "\n", "\r\n" and "\r" start a new line (unless DT_SINGLELINE); empty lines count.
/// - DT_WORDBREAK breaks lines at blanks so that they fit rect's width; a word wider than the line
///   is broken inside itself (at least one byte per line); blanks at a break are dropped.
/// - DT_CENTER / DT_RIGHT align each line, DT_VCENTER / DT_BOTTOM the whole block; a block larger
///   than rect overhangs on both sides when centred.
/// advances holds the advance in pixels of every byte value. Pure function; any thread.
TextBlock layoutText(std::string_view text, const Rect& rect, std::uint32_t format, std::int32_t lineHeight,
                     std::span<const std::int32_t, 256> advances);

} // namespace platform::gpu
