/*
 * Checks a font whose glyphs are rectangles on one sheet: reading the rectangle file, breaking
 * text into lines, placing the lines in a box and drawing them. The fixture writes a small
 * rectangle file into a temporary directory and makes that the current one, so fonts open it by
 * its bare name. Nearly all glyphs advance by 10 pixels, which lets widths be worked out as ten
 * times the number of characters. Drawing is compared as text lines recorded by the canvas, so
 * each sprite's source, scale, position and colour are checked exactly.
 */
#include "gfx/BitmapFont.h"
#include "support/RecordingCanvas.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

/// Every glyph of 32 to 127 is 8 pixels wide at x = 10 * index (advance 8 + spacing 2 = 10);
/// the umlaut places and 96 have rectangles of their own; two names lie outside the tables.
std::string rectFile() {
    std::string s =
        "<>\r\n \t</>\r\n<FONT>\r\n<FILE> \"sheet.png\" </FILE>\r\n<OFFSET> \"2.0\" </OFFSET>\r\n<RECTS>\r\n";
    // The loop also writes an entry for 96; the one added below is wider and, coming later, is the
    // one the font uses.
    for (int g = 32; g < 128; ++g)
        s += "<" + std::to_string(g) + "> \"" + std::to_string(10 * g) + "\" \"0\" \"" +
             std::to_string(10 * g + 8) + "\" \"50\" </" + std::to_string(g) + ">\r\n";
    // The glyph's own OFFSET shifts the pen when drawing but is not part of its advance. The 8.9
    // tests the cutting of fractions.
    s += "<6> \"0\" \"60\" \"8.9\" \"110\" <OFFSET> \"1\" </OFFSET> </6>\r\n";
    s += "<96> \"0\" \"120\" \"18\" \"170\" </96>\r\n";
    s += "<200> \"1\" \"1\" \"1\" \"1\" </200>\r\n<-3> \"1\" \"1\" \"1\" \"1\" </-3>\r\n";
    s += "</RECTS>\r\n</FONT>\r\n";
    return s;
}

// Member order matters: the directory must exist before it becomes the current one, and on
// destruction the old directory is restored before the temporary one is removed. The constructor
// body runs after all members are ready, so the file can be written there.
struct BitmapFontTest : ::testing::Test {
    BitmapFontTest() { testsupport::writeFile(dir.file("font.rct"), rectFile()); }
    testsupport::TempDir dir;
    testsupport::ScopedCwd cwd{dir.path()};
    testsupport::RecordingCanvas canvas{1024, 768};
};

TEST_F(BitmapFontTest, GlyphTablesComeFromTheRectFile) {
    BitmapFont font("font.rct");
    EXPECT_EQ(font.getAdvance('a'), 10);
    EXPECT_EQ(font.getGlyphRect(6), (platform::Rect{0, 60, 8, 110})) << "reals are truncated";
    EXPECT_EQ(font.getAdvance(6), 10);
    EXPECT_EQ(font.getAdvance(96), 20);
    struct Case {
        char c;
        int drawn, measured;
    };
    // The apostrophe is the one character here with two indices: it is drawn with glyph 96,
    // advance 20, but measured as glyph 39, advance 10. A character without a glyph gives -1 for
    // both.
    const Case cases[] = {{'\xDC', 0, 0}, {'\xC4', 1, 1}, {'\xD6', 2, 2}, {'\xFC', 3, 3}, {'\xE4', 4, 4},
                          {'\xF6', 5, 5}, {'\xDF', 6, 6}, {'\'', 96, 39}, {'A', 65, 65},  {'\xE9', -1, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(BitmapFont::glyphIndex(c.c), c.drawn) << int(static_cast<unsigned char>(c.c));
        EXPECT_EQ(BitmapFont::measureIndex(c.c), c.measured);
    }
    // The literal is split because a hex escape takes every hex digit after it, and the b would
    // become part of the escape.
    font.setText("a\xE9"
                 "b",
                 nullptr, 50.0, 0, 0xFF000000u);
    EXPECT_DOUBLE_EQ(font.textWidth(0, 3, font.getLines()[0]), 20.0) << "no glyph: no width";
}

TEST_F(BitmapFontTest, LayoutOfParagraphsWordsAndOverlongWords) {
    struct Case {
        const char* what;
        const char* text;
        int boxWidth;
        int flags;
        std::vector<std::string> lines;
    };
    // At 10 pixels per character "aa bb" takes 50 and fits in 60, but adding " cc" makes 80 and
    // wraps. In a box of 35 only three characters fit, so the cut word breaks into 3, 3 and 2. The
    // "bbbbb" case records an empty line before a later paragraph's first word when that word is
    // wider than the box.
    const Case cases[] = {
        {"an empty paragraph between two", "aa bb\n\ncc", 1000, 0, {"aa bb", "", "cc"}},
        {"line feeds at the ends give no lines", "\n\naa\n\n", 1000, 0, {"aa"}},
        {"hyphen and slash end a word and stay", "ab-cd e/f", 1000, 0, {"ab- cd e/ f"}},
        {"separators collapse", "a \t\r b", 1000, 0, {"a b"}},
        {"wrapping at the box width", "aa bb cc", 60, 0, {"aa bb", "cc"}},
        {"a later paragraph's first word that does not fit", "aa\nbbbbb", 45, 0, {"aa", "", "bbbbb"}},
        {"an over-long word overflows", "abcdefgh", 35, 0, {"abcdefgh"}},
        {"or is cut with flag 16", "abcdefgh", 35, 16, {"abc", "def", "gh"}},
        {"empty text", "", 100, 0, {}},
    };
    BitmapFont font("font.rct");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const platform::Rect box{0, 0, c.boxWidth, 500};
        font.setText(c.text, &box, 50.0, c.flags, 0xFF000000u);
        EXPECT_EQ(font.getLines(), c.lines);
    }
    // The cast gives the null a character pointer type; null text is treated like empty text.
    font.setText(static_cast<const char*>(nullptr), nullptr, 50.0, 0, 0u);
    EXPECT_TRUE(font.getLines().empty());
}

TEST_F(BitmapFontTest, PlacementAndBounds) {
    BitmapFont font("font.rct");
    const platform::Rect box{100, 0, 1100, 600};
    // Flags 5 centre both ways. "bbbb" is 40 wide, so its offset is (1000 - 40) / 2 = 480,
    // relative to the box; the bounds add the box's left edge of 100. Three lines of 50 take the
    // bottom from 227 to 377.
    font.setText("aa\nbbbb\ncc", &box, 50.0, 5, 0xFF000000u);
    EXPECT_DOUBLE_EQ(font.firstLineY(), 300 - 73) << "73 above the middle for three lines";
    EXPECT_EQ(font.lineOffset("bbbb"), 480);
    EXPECT_EQ(font.getBounds(), (platform::Rect{580, 227, 620, 377}));
    // Now right and bottom aligned, without setting the text again: 600 - 3 * 50 = 450 and 1000 -
    // 40 = 960.
    font.setFlags(2 | 8);
    EXPECT_DOUBLE_EQ(font.firstLineY(), 450);
    EXPECT_EQ(font.lineOffset("bbbb"), 960);
    font.setText("", &box, 50.0, 0, 0);
    // With no lines the left edge keeps its starting maximum, so left is greater than right and
    // callers must not take a width from it.
    EXPECT_EQ(font.getBounds(), (platform::Rect{INT_MAX, 0, 0, 0}));
}

TEST_F(BitmapFontTest, DrawingUsesTheDrawGlyphsKeywordsAndTheHighlight) {
    BitmapFont font("font.rct");
    // A made-up address that only appears in the recorded text and must not be dereferenced.
    Textur* sheet = reinterpret_cast<Textur*>(0x2000);
    font.setSheet(sheet);
    const platform::Rect box{0, 0, 1000, 100};
    font.addKeyword("ab", 0xFF00FF00u);
    font.addKeyword("Xy", 0xFF00FF00u);
    font.setHighlightWord("z");
    // Eight characters give seven sprites, as the last has no glyph. The third starts at 20 + 1 =
    // 21 because of its own offset, which carries on to the rest: 31, then 51 after the 20-wide
    // apostrophe glyph. Keyword "ab" colours the capitals "AB", while "Xy" leaves "Xyz" in the
    // text colour. The highlighted z is drawn at 0.8 scale and 10 pixels higher.
    font.setText("AB\xDF'Xyz\xE9", &box, 50.0, 0, 0xFF000000u);
    font.draw();
    const std::vector<std::string> expected = {
        "sprite 0x2000 src 650 0 658 50 scale 1.0000 1.0000 at 0.00 0.00 colour FF00FF00",
        "sprite 0x2000 src 660 0 668 50 scale 1.0000 1.0000 at 10.00 0.00 colour FF00FF00",
        "sprite 0x2000 src 0 60 8 110 scale 1.0000 1.0000 at 21.00 0.00 colour FF000000",
        "sprite 0x2000 src 0 120 18 170 scale 1.0000 1.0000 at 31.00 0.00 colour FF000000",
        "sprite 0x2000 src 880 0 888 50 scale 1.0000 1.0000 at 51.00 0.00 colour FF000000",
        "sprite 0x2000 src 1210 0 1218 50 scale 1.0000 1.0000 at 61.00 0.00 colour FF000000",
        "sprite 0x2000 src 1220 0 1228 50 scale 0.8000 0.8000 at 71.00 -10.00 colour FF000000",
    };
    EXPECT_EQ(canvas.lines, expected);

    canvas.lines.clear();
    font.setText("a", &box, 50.0, 0, 0xFF000000u);
    // One glyph gives four sprites in the outline colour instead of the text colour. The distance
    // goes from the full 4 to 2 on one side, then starts again at 4 on the opposite side.
    font.drawOutline(4.0, 2, 1, 0x80FFFFFFu);
    EXPECT_EQ(canvas.lines.size(), 4u);
    EXPECT_EQ(canvas.lines[0],
              "sprite 0x2000 src 970 0 978 50 scale 1.0000 1.0000 at 0.00 4.00 colour 80FFFFFF");
    EXPECT_EQ(canvas.lines[1],
              "sprite 0x2000 src 970 0 978 50 scale 1.0000 1.0000 at 0.00 2.00 colour 80FFFFFF");
    EXPECT_EQ(canvas.lines[2],
              "sprite 0x2000 src 970 0 978 50 scale 1.0000 1.0000 at 0.00 -4.00 colour 80FFFFFF");
    canvas.lines.clear();
    // A count of 0 draws nothing at all.
    font.drawOutline(4.0, 0, 1, 0x80FFFFFFu);
    EXPECT_TRUE(canvas.lines.empty());
}

// A font without its file can still be used: text can be set and measured, and every width is 0.
TEST_F(BitmapFontTest, AMissingRectFileLeavesEmptyTables) {
    BitmapFont font("none.rct");
    EXPECT_EQ(font.getAdvance('a'), 0);
    font.setText("abc", nullptr, 50.0, 0, 0);
    EXPECT_DOUBLE_EQ(font.textWidth(0, 3, "abc"), 0.0);
}

} // namespace
