/*
 * Turns a text into placed lines in two stages. The first splits it into paragraphs, which
 * breakParagraph cuts further when word breaking is on, and LineBuilder gathers the measured
 * lines. The second stage needs the final line count, because the block's height decides where the
 * first line goes; it then aligns each line by its own width and collects the bounds.
 */
#include "platform/gpu/font/TextLayout.h"

#include "platform/gpu/font/TextFormat.h"

#include <algorithm>
#include <limits>

namespace platform::gpu {

namespace {

// Stands for "no position"; 0 cannot, as it is a valid index.
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// Collects lines in text order. It only views the text and the advances, so both must outlive it.
class LineBuilder {
public:
    LineBuilder(std::string_view text, std::span<const std::int32_t, 256> advances, bool trimBlanks)
        : text_(text), advances_(advances), trimBlanks_(trimBlanks) {}

    void add(std::size_t begin, std::size_t end) {
        // Trimming can leave a line empty, but it is still added, so a paragraph of blanks keeps
        // its height.
        if (trimBlanks_) {
            while (end > begin && text_[end - 1] == ' ')
                --end;
        }
        TextLine line;
        line.begin = begin;
        line.end = end;
        line.width = measure(begin, end);
        lines.push_back(line);
    }

    // The cast matters where char is signed: byte 0xE9 must index 233, not a negative position.
    std::int32_t advance(std::size_t i) const { return advances_[static_cast<unsigned char>(text_[i])]; }

    std::int32_t measure(std::size_t begin, std::size_t end) const {
        std::int64_t w = 0;
        for (std::size_t i = begin; i < end; ++i)
            w += advance(i);
        return static_cast<std::int32_t>(
            std::clamp<std::int64_t>(w, 0, std::numeric_limits<std::int32_t>::max()));
    }

    std::vector<TextLine> lines;

private:
    std::string_view text_;
    std::span<const std::int32_t, 256> advances_;
    bool trimBlanks_ = false;
};

// Greedy breaking of one paragraph [begin, end) (no line-break characters inside) to maxWidth.
void breakParagraph(std::string_view text, std::size_t begin, std::size_t end, std::int64_t maxWidth,
                    LineBuilder& out) {
    // Each round emits one line. With advances of 10 and a maxWidth of 50, "ab cde f" overflows at
    // the 'e', goes back to the blank and gives "ab", then "cde f", which fits exactly.
    std::size_t start = begin;
    for (;;) {
        std::int64_t width = 0;
        std::size_t lastBlank = kNone; // first blank of the last blank run after a word
        std::size_t j = start;
        std::size_t breakAt = kNone;
        std::size_t next = kNone;
        for (; j < end; ++j) {
            const std::int32_t a = out.advance(j);
            if (text[j] == ' ') {
                // Blanks never force a break: at a break they are dropped anyway.
                if (j > start && text[j - 1] != ' ')
                    lastBlank = j;
                width += a;
                continue;
            }
            if (width + a > maxWidth) {
                if (lastBlank != kNone) {
                    breakAt = lastBlank;
                } else {
                    // A word wider than the line: break inside it, keeping at least one glyph.
                    std::size_t k = start;
                    while (k < j && text[k] == ' ')
                        ++k;
                    // If a glyph other than a blank already fits, the break goes before j;
                    // otherwise j is taken although it is too wide. Every round therefore consumes
                    // at least one byte, even when maxWidth is 0 or negative, and the loop ends.
                    breakAt = k < j ? j : j + 1;
                }
                // Blanks at a break are dropped.
                next = breakAt;
                while (next < end && text[next] == ' ')
                    ++next;
                break;
            }
            width += a;
        }
        // The rest fits. An empty paragraph also ends here and adds its empty line.
        if (breakAt == kNone) {
            out.add(start, end);
            return;
        }
        out.add(start, breakAt);
        // Only blanks followed the break, so no extra empty line is added for them.
        if (next >= end)
            return;
        start = next;
    }
}

} // namespace

TextBlock layoutText(std::string_view text, const Rect& rect, std::uint32_t format, std::int32_t lineHeight,
                     std::span<const std::int32_t, 256> advances) {
    TextBlock block;
    if (text.empty()) {
        block.bounds = Rect{rect.left, rect.top, rect.left, rect.top};
        return block;
    }
    const bool wordBreak = (format & DT_WORDBREAK) != 0;
    const bool singleLine = (format & DT_SINGLELINE) != 0;
    const std::int64_t maxWidth = std::int64_t(rect.right) - std::int64_t(rect.left);

    // Without word breaking, trailing blanks stay in the line and count in its width, which shifts
    // centred and right-aligned text.
    LineBuilder builder(text, advances, wordBreak);
    std::size_t p = 0;
    for (;;) {
        std::size_t q = p;
        if (!singleLine) {
            while (q < text.size() && text[q] != '\n' && text[q] != '\r')
                ++q;
        } else {
            q = text.size();
        }
        if (wordBreak)
            breakParagraph(text, p, q, maxWidth, builder);
        else
            builder.add(p, q);
        // Tested after the paragraph is added, so a text ending in a line break gets a last empty
        // line: "a\n" gives two lines.
        if (q >= text.size())
            break;
        // One line break: "\r\n" counts once.
        p = q + ((text[q] == '\r' && q + 1 < text.size() && text[q + 1] == '\n') ? 2 : 1);
    }

    block.lines = std::move(builder.lines);
    const std::int64_t lines = static_cast<std::int64_t>(block.lines.size());
    const std::int64_t height64 = lines * std::max<std::int32_t>(lineHeight, 0);
    block.height =
        static_cast<std::int32_t>(std::min<std::int64_t>(height64, std::numeric_limits<std::int32_t>::max()));

    std::int64_t top = rect.top;
    const std::int64_t boxHeight = std::int64_t(rect.bottom) - rect.top;
    // DT_BOTTOM wins when both vertical flags are set, as DT_CENTER does over DT_RIGHT below. When
    // centring, a block of 30 in a box of 20 starts 5 pixels above it.
    if (format & DT_BOTTOM)
        top = std::int64_t(rect.bottom) - block.height;
    else if (format & DT_VCENTER)
        top = rect.top + (boxHeight - block.height) / 2;

    // Every paragraph yields at least one line, so the loop below replaces both starting values.
    std::int64_t minX = std::numeric_limits<std::int64_t>::max();
    std::int64_t maxX = std::numeric_limits<std::int64_t>::min();
    auto clamp32 = [](std::int64_t v) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                                  std::numeric_limits<std::int32_t>::max()));
    };
    for (std::size_t i = 0; i < block.lines.size(); ++i) {
        TextLine& line = block.lines[i];
        std::int64_t x = rect.left;
        if (format & DT_CENTER)
            x = rect.left + (maxWidth - line.width) / 2;
        else if (format & DT_RIGHT)
            x = std::int64_t(rect.right) - line.width;
        line.x = clamp32(x);
        line.y = clamp32(top + std::int64_t(i) * lineHeight);
        // The bounds gather the 64-bit positions and are clamped once at the end, so an extreme
        // rectangle cannot overflow the sums.
        minX = std::min(minX, x);
        maxX = std::max(maxX, x + line.width);
    }
    block.bounds = Rect{clamp32(minX), clamp32(top), clamp32(maxX), clamp32(top + block.height)};
    return block;
}

} // namespace platform::gpu
