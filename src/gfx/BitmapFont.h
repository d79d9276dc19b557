#pragma once
// A text box drawn with glyph images cut from one sheet: the glyph rectangles and advances come
// from a rect file (configuration tree), the sheet from the global texture cache. setText lays a
// text out into lines inside a box (paragraphs, word wrap, optional splitting of over-long
// words); draw places every glyph with the canvas's sprites, keywords in a second colour and a
// highlight word raised and smaller; drawOutline draws a halo; getBounds reports the rectangle
// the text covers. Texts are cp1252. Glyph tables have 128 entries: characters outside them are
// neither measured nor drawn. Main thread only.
#include "platform/base/Types.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class SearchPath;
class Textur;

namespace bitmapFontFlag {
inline constexpr int kCenter = 1;
inline constexpr int kRight = 2;
inline constexpr int kVCenter = 4;
inline constexpr int kBottom = 8;
inline constexpr int kSplitWords = 16;
} // namespace bitmapFontFlag

class BitmapFont {
public:
    static constexpr int kGlyphs = 128;

    /// Defaults (flags 5, opaque black, the whole back buffer as the box), the search path
    /// "Fonts" then the working folder, then loadRects(rectFile).
    explicit BitmapFont(const std::string& rectFile);
    ~BitmapFont();
    BitmapFont(const BitmapFont&) = delete;
    BitmapFont& operator=(const BitmapFont&) = delete;

    /// Reads the rect file (from the resource archive when one is open) and requests its sheet.
    /// Logs "Font geladen:  " or "Font NICHT geladen:  " with the name on the fonts channel.
    void loadRects(const std::string& rectFile);

    /// Lays text out in box at size (glyph scale size / 50). Null text only clears the lines.
    void setText(const char* text, const platform::Rect* box, double size, int flags, platform::Color colour);
    void setText(const std::string* text, const platform::Rect* box, double size) {
        setText(text ? text->c_str() : nullptr, box, size, 5, 0xFF000000u);
    }
    void setText(const std::string* text, const platform::Rect* box, double size, int flags,
                 platform::Color c) {
        setText(text ? text->c_str() : nullptr, box, size, flags, c);
    }
    void setBox(const platform::Rect* b) {
        if (b)
            box = *b;
    }
    void setFlags(int f) { flags = f; }
    void setColour(platform::Color c) { colour = c; }
    void setScale(double s) { scale = s; }
    void setHighlightWord(std::string w) { highlight = std::move(w); }
    void setKeywords(std::vector<std::string> words, platform::Color c) {
        keywords = std::move(words);
        keywordColour = c;
    }
    void addKeyword(std::string word, platform::Color c) {
        keywords.push_back(std::move(word));
        keywordColour = c;
    }
    void clearKeywords() { keywords.clear(); }

    /// Every glyph on the active canvas.
    void draw() const;
    /// The halo: every glyph in D directions at S + 1 distances up to radius, in colour.
    void drawOutline(double radius, int directions, int steps, platform::Color c) const;
    /// The rectangle the laid-out text covers ((INT_MAX, y0, 0, y0) without lines).
    platform::Rect getBounds() const;

    /// Sum of the widths of s[from, to).
    double textWidth(int from, int to, const std::string& s) const;
    double linesWidth(const std::vector<std::string>& list) const;
    int lineOffset(const std::string& line) const;
    double firstLineY() const;
    /// The glyph drawn for a character (the umlauts, sharp s and apostrophe have places of
    /// their own); -1 outside the tables.
    static int glyphIndex(char c);
    /// The glyph measured for a character: as glyphIndex, but the apostrophe measures as itself.
    static int measureIndex(char c);
    std::vector<int> findKeywords(const std::string& line) const;
    std::vector<int> findHighlightWord(const std::string& line) const;

    const std::vector<std::string>& getLines() const { return lines; }
    int getAdvance(int g) const { return g >= 0 && g < kGlyphs ? advances[std::size_t(g)] : 0; }
    platform::Rect getGlyphRect(int g) const {
        return g >= 0 && g < kGlyphs ? rects[std::size_t(g)] : platform::Rect{};
    }
    void setSheet(Textur* t) { sheet = t; }

private:
    /// A glyph as the walk over the lines places it: its index, the pen position (raised for the
    /// highlighted word), its drawn scale and whether it belongs to a keyword.
    struct GlyphPlace {
        std::size_t glyph = 0;
        double x = 0.0;
        double y = 0.0;
        float size = 1.f;
        bool keyword = false;
    };
    /// Visits every glyph of the lines in order. asText: as the text itself is drawn, with keyword
    /// marks and the extra advances; otherwise (the halo) with neither.
    void walkGlyphs(bool asText, const std::function<void(const GlyphPlace&)>& visit) const;

    double charWidth(char c) const;
    double lineWidth(const std::string& s) const { return textWidth(0, int(s.size()), s); }
    void emit(const std::string& line);
    static std::vector<int> findWords(const std::string& line, const std::vector<std::string>& words);

    std::vector<std::string> lines;
    std::string rectFile;
    int flags = 5;
    std::array<int, kGlyphs> advances{};
    std::array<int, kGlyphs> extraAdvances{};
    platform::Color colour = 0xFF000000u;
    double scale = 1.0;
    std::array<platform::Rect, kGlyphs> rects{};
    Textur* sheet = nullptr;
    platform::Rect box;
    std::unique_ptr<SearchPath> searchPath;
    std::string highlight;
    std::vector<std::string> keywords;
    platform::Color keywordColour = 0;
};
