// Line breaking, alignment and measuring of texts, on the fixed-metric font (advance 5, line 10)
// so that every number is independent of font files.
#include "platform/gpu/font/DeviceFont.h"
#include "platform/gpu/font/TextLayout.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using namespace platform;
using namespace platform::gpu;

namespace {

constexpr std::int32_t kLine = 10;
// The break cases use this value through the table below, the measuring cases the fixed font's own
// advance; FixedMetricNumbers ties height 10 to the same 5.
constexpr std::int32_t kAdvance = 5;

// The table is indexed by byte value. Bytes below 0x20 keep an advance of 0, as control bytes do
// in the fixed-metric font.
std::array<std::int32_t, 256> fixedAdvances() {
    std::array<std::int32_t, 256> a{};
    for (int i = 0x20; i < 256; ++i)
        a[i] = kAdvance;
    return a;
}

// A line holds only a half-open byte range into the text, so this must be given the very text that
// was laid out.
std::vector<std::string> lineTexts(std::string_view text, const TextBlock& block) {
    std::vector<std::string> out;
    for (const auto& line : block.lines)
        out.emplace_back(text.substr(line.begin, line.end - line.begin));
    return out;
}

struct BreakCase {
    const char* name;
    const char* text;
    std::int32_t width;
    std::uint32_t format;
    std::vector<std::string> lines;
};

TEST(FontLayoutTest, BreaksLines) {
    // At 5 per byte a width of 50 holds ten bytes. "aaaaa bbbb" is exactly ten and stays whole;
    // "aaaa bbbb cc" is twelve, so the break falls after nine and the blank there is dropped. A
    // word of 25 bytes is cut into 10, 10 and 5. At width 0 each line still takes one byte,
    // without which the layout could not move on.
    const std::vector<BreakCase> cases = {
        {"break at the blank", "hello world", 50, DT_WORDBREAK, {"hello", "world"}},
        {"greedy fill", "aaaa bbbb cc", 50, DT_WORDBREAK, {"aaaa bbbb", "cc"}},
        {"exact fit stays on one line", "aaaaa bbbb", 50, DT_WORDBREAK, {"aaaaa bbbb"}},
        {"over-long word split inside",
         "abcdefghijklmnopqrstuvwxy",
         50,
         DT_WORDBREAK,
         {"abcdefghij", "klmnopqrst", "uvwxy"}},
        {"over-long word after a short one", "ab abcdefghijkl", 50, DT_WORDBREAK, {"ab", "abcdefghij", "kl"}},
        {"blanks at a break dropped", "hello      world", 50, DT_WORDBREAK, {"hello", "world"}},
        {"trailing blanks trimmed", "abc   ", 50, DT_WORDBREAK, {"abc"}},
        {"leading blanks kept", "  ab", 50, DT_WORDBREAK, {"  ab"}},
        {"empty lines count", "a\n\nb", 50, DT_WORDBREAK, {"a", "", "b"}},
        {"lone line break gives two lines", "\n", 50, 0, {"", ""}},
        {"trailing line break", "a\n", 50, 0, {"a", ""}},
        {"CR LF is one break", "a\r\nb", 50, 0, {"a", "b"}},
        {"each paragraph broken", "aaa bbb\nccc ddd", 30, DT_WORDBREAK, {"aaa", "bbb", "ccc", "ddd"}},
        {"no word break: one line overflows", "hello world", 50, 0, {"hello world"}},
        {"no word break keeps blanks", "ab  ", 50, 0, {"ab  "}},
        {"single line ignores breaks", "a\nb", 50, DT_SINGLELINE, {"a\nb"}},
        {"zero width: one byte per line", "ab c", 0, DT_WORDBREAK, {"a", "b", "c"}},
    };
    const auto advances = fixedAdvances();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TextBlock block = layoutText(c.text, Rect{0, 0, c.width, 100}, c.format, kLine, advances);
        EXPECT_EQ(lineTexts(c.text, block), c.lines);
        EXPECT_EQ(block.height, std::int32_t(c.lines.size()) * kLine);
    }
}

struct MeasureCase {
    const char* name;
    const char* text;
    // -1 reads up to the zero byte; a positive count is an upper limit, and a zero byte before it
    // still ends the text.
    std::int32_t count;
    Rect rect;
    std::uint32_t format;
    Rect expected;
    std::int32_t height;
    bool glyphsFillBounds; // both outer lines start and end with a drawn glyph
};

const Rect kBox{10, 20, 110, 120};

// The box is 100 by 100 at (10, 20), so "abcd", 20 wide, is centred at 10 + (100 - 20) / 2 = 50.
// The word-broken case has 30 to fill, breaks into two lines of 15 and starts at 10 + 7 = 17, the
// half dropped. A block of 30 in a box of 10 gets the offset (10 - 30) / 2 = -10 and overhangs
// instead of being held at the top.
const std::vector<MeasureCase> kMeasureCases = {
    {"top left", "abcd", -1, kBox, 0, {10, 20, 30, 30}, 10, true},
    {"centre", "abcd", -1, kBox, DT_CENTER, {50, 20, 70, 30}, 10, true},
    {"right", "abcd", -1, kBox, DT_RIGHT, {90, 20, 110, 30}, 10, true},
    {"vertical centre", "abcd", -1, kBox, DT_VCENTER, {10, 65, 30, 75}, 10, true},
    {"bottom", "abcd", -1, kBox, DT_BOTTOM, {10, 110, 30, 120}, 10, true},
    {"two lines centred both ways", "ab\nabcd", -1, kBox, DT_CENTER | DT_VCENTER, {50, 60, 70, 80}, 20, true},
    {"two lines right and bottom", "ab\nabcd", -1, kBox, DT_RIGHT | DT_BOTTOM, {90, 100, 110, 120}, 20, true},
    {"three lines at the bottom", "a\nb\nc", -1, kBox, DT_BOTTOM, {10, 90, 15, 120}, 30, true},
    {"word-broken lines centred",
     "abc abc",
     -1,
     {10, 20, 40, 120},
     DT_WORDBREAK | DT_CENTER,
     {17, 20, 32, 40},
     20,
     true},
    {"block taller than the box overhangs both ways",
     "a\nb\nc",
     -1,
     {0, 0, 50, 10},
     DT_VCENTER,
     {0, -10, 5, 20},
     30,
     true},
    {"line wider than the box overhangs both ways",
     "abcdefghij",
     -1,
     {10, 20, 40, 30},
     DT_CENTER,
     {0, 20, 50, 30},
     10,
     true},
    {"empty rectangle at a point", "abc", -1, {100, 50, 100, 50}, 0, {100, 50, 115, 60}, 10, true},
    {"empty rectangle at a point, centred vertically",
     "abc",
     -1,
     {100, 50, 100, 50},
     DT_VCENTER,
     {100, 45, 115, 55},
     10,
     true},
    {"empty text", "", -1, kBox, DT_CENTER | DT_VCENTER, {10, 20, 10, 20}, 0, false},
    {"count limits the text", "abcdef", 3, kBox, 0, {10, 20, 25, 30}, 10, true},
    {"count stops at a zero byte", "ab\0cd", 5, kBox, 0, {10, 20, 20, 30}, 10, true},
    {"empty middle line counts", "ab\n\nab", -1, kBox, DT_CENTER, {55, 20, 65, 50}, 30, true},
    {"trailing blanks do not widen a broken line",
     "abc   ",
     -1,
     kBox,
     DT_WORDBREAK | DT_RIGHT,
     {95, 20, 110, 30},
     10,
     true},
};

class RecordingSink : public GlyphSink {
public:
    void drawGlyph(const GlyphAtlasPage&, const Rect& src, float x, float y, Color) override {
        // The target rectangle takes its size from src, so glyphs count as drawn unscaled, and the
        // casts cut off a fraction in the position.
        const Rect r{std::int32_t(x), std::int32_t(y), std::int32_t(x) + src.width(),
                     std::int32_t(y) + src.height()};
        // The first glyph replaces bounds outright; merging it into a starting rectangle would
        // pull that rectangle's corner into the result. Until then bounds means nothing, so the
        // test checks drawn first.
        if (drawn.empty()) {
            bounds = r;
        } else {
            bounds.left = std::min(bounds.left, r.left);
            bounds.top = std::min(bounds.top, r.top);
            bounds.right = std::max(bounds.right, r.right);
            bounds.bottom = std::max(bounds.bottom, r.bottom);
        }
        drawn.push_back(r);
    }
    std::vector<Rect> drawn;
    Rect bounds;
};

TEST(FontLayoutTest, MeasuresWhereItDraws) {
    auto font = DeviceFont::createFixedMetric(kLine);
    for (const auto& c : kMeasureCases) {
        SCOPED_TRACE(c.name);
        Rect measured = c.rect;
        EXPECT_EQ(font->drawText(nullptr, c.text, c.count, &measured, c.format | DT_CALCRECT, 0xFF000000),
                  c.height);
        EXPECT_EQ(measured, c.expected);

        // Drawing the same text puts its glyphs exactly into the measured rectangle.
        RecordingSink sink;
        // DT_NOCLIP lets glyphs outside the box reach the sink whole; the overhanging cases and
        // the empty rectangles need them to match the measured bounds.
        Rect drawRect = c.rect;
        EXPECT_EQ(font->drawText(&sink, c.text, c.count, &drawRect, c.format | DT_NOCLIP, 0xFF000000),
                  c.height);
        EXPECT_EQ(drawRect, c.rect) << "drawing must leave the rectangle alone";
        if (c.glyphsFillBounds) {
            ASSERT_FALSE(sink.drawn.empty());
            EXPECT_EQ(sink.bounds, c.expected);
        } else {
            EXPECT_TRUE(sink.drawn.empty());
        }
    }
}

TEST(FontLayoutTest, CalcRectDrawsNothing) {
    auto font = DeviceFont::createFixedMetric(kLine);
    RecordingSink sink;
    Rect r{0, 0, 100, 100};
    // Even with a sink at hand, DT_CALCRECT only measures.
    font->drawText(&sink, "abc", -1, &r, DT_CALCRECT | DT_CENTER, 0xFF000000);
    EXPECT_TRUE(sink.drawn.empty());
}

TEST(FontLayoutTest, NullTextDrawsNothing) {
    auto font = DeviceFont::createFixedMetric(kLine);
    RecordingSink sink;
    Rect r{0, 0, 100, 100};
    // Null text is not treated like empty text: it returns 0 and leaves the rectangle alone even
    // with DT_CALCRECT, whereas empty text collapses it to its top-left corner.
    EXPECT_EQ(font->drawText(&sink, nullptr, -1, &r, DT_CALCRECT, 0xFF000000), 0);
    EXPECT_EQ(r, (Rect{0, 0, 100, 100}));
}

TEST(FontLayoutTest, FixedMetricNumbers) {
    struct Case {
        std::int32_t height;
        std::int32_t advance;
    };
    // The expected advances are half the height rounded up: 7 gives 4, and 1 gives 1 and not 0.
    for (const Case c : {Case{10, 5}, Case{7, 4}, Case{1, 1}}) {
        auto font = DeviceFont::createFixedMetric(c.height);
        EXPECT_EQ(font->advanceOf('x'), c.advance) << c.height;
        EXPECT_EQ(font->advanceOf('\t'), 0) << "control bytes do not advance";
        EXPECT_EQ(font->metrics().height, c.height);
    }
}

} // namespace
