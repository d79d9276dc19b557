/*
 * Turns a text into glyph sprites in two stages that share the member `lines`. setText stores the
 * box, flags and scale, then measures words with the advances read by loadRects and breaks the
 * text into lines. draw, drawOutline and getBounds work out positions from those lines afresh on
 * each call. Changing box, flags or scale through the setters after setText therefore moves or
 * resizes the text but does not wrap it again. Wrapping and alignment use measureIndex and plain
 * advances, while placing glyphs uses glyphIndex and may add a per-glyph extra advance.
 */
#include "gfx/BitmapFont.h"

#include "core/Logger.h"
#include "core/Node.h"
#include "core/SearchPath.h"
#include "gfx/Canvas.h"
#include "gfx/D3D.h"
#include "gfx/ResourceArchive.h"
#include "gfx/Textur.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <iterator>

namespace {

constexpr double kLineHeight = 50.0;

// Changes A to Z only; umlauts pass through unchanged, so they match only in the same case.
char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

/// The umlauts and the sharp s have the first seven places of the tables, in this order.
constexpr unsigned char kUmlauts[] = {220 /* Ü */, 196 /* Ä */, 214 /* Ö */, 252 /* ü */,
                                      228 /* ä */, 246 /* ö */, 223 /* ß */};

// The position in the table is the glyph slot itself: code 228 gives 4.
int umlautIndex(unsigned char c) {
    for (std::size_t i = 0; i < std::size(kUmlauts); ++i)
        if (kUmlauts[i] == c)
            return int(i);
    return -1;
}

} // namespace

BitmapFont::BitmapFont(const std::string& file) : rectFile(file) {
    box = {0, 0, canvasWidth(), canvasHeight()};
    // Must exist before loadRects, which hands it to the texture request.
    searchPath = std::make_unique<SearchPath>("Fonts\\");
    searchPath->add("");
    loadRects(file);
}

BitmapFont::~BitmapFont() = default;

// When the file cannot be read, the glyph tables stay as they were, but the sheet becomes null
// because no sheet name was found.
void BitmapFont::loadRects(const std::string& file) {
    GobArchive* archive = resourceArchive();
    std::unique_ptr<Node> root = Node::load(file, archive);
    std::string sheetFile;
    if (root) {
        sheetFile = root->getChild(0, "FILE") ? root->getChild(0, "FILE")->getText(0, "") : "";
        const double spacing =
            root->getChild(0, "OFFSET") ? root->getChild(0, "OFFSET")->getDouble(0, 2.0) : 2.0;
        if (const Node* list = root->getChild(0, "RECTS")) {
            for (int i = 0; const Node* glyph = list->getChild(i); ++i) {
                const std::string name = glyph->getName();
                char* end = nullptr;
                const long g = std::strtol(name.c_str(), &end, 10);
                // Names outside the tables (or no number at all) have no place to go.
                if (name.empty() || g < 0 || g >= kGlyphs)
                    continue;
                const auto at = std::size_t(g);
                const double l = glyph->getDouble(0, 0.0), t = glyph->getDouble(1, 0.0);
                const double r = glyph->getDouble(2, 0.0), b = glyph->getDouble(3, 0.0);
                rects[at] = {int(l), int(t), int(r), int(b)};
                // Glyph width plus the sheet-wide spacing, cut to an int: left 10, right 34 and
                // spacing 2.5 give 26.
                advances[at] = int(double(rects[at].right - rects[at].left) + spacing);
                // A glyph's own OFFSET is kept apart from its advance because charWidth must not
                // see it; only the text walk and getBounds add it.
                if (const Node* extra = glyph->getChild(0, "OFFSET"))
                    extraAdvances[at] = extra->getInt(0, 0);
            }
        }
        logLine(3, 0, "BitmapFont::loadRects   Font geladen:  " + file);
    } else {
        logLine(3, 0, "BitmapFont::loadRects   Font NICHT geladen:  " + file);
    }
    // Without a texture manager the font still measures and wraps, since that needs only the
    // tables.
    if (TexturenManager* textures = D3D::existingTextures(); textures && !sheetFile.empty()) {
        const TexturRequest request(&sheetFile, searchPath.get(), nullptr, archive);
        sheet = textures->getTextur(&request, true);
    } else {
        sheet = nullptr;
    }
}

// ---- glyphs and measuring -----------------------------------------------------------------------

int BitmapFont::measureIndex(char c) {
    // char may be signed, so codes above 127 have to become unsigned before they are compared or
    // used as an index.
    const auto u = static_cast<unsigned char>(c);
    if (const int g = umlautIndex(u); g >= 0)
        return g;
    return u < kGlyphs ? int(u) : -1;
}

// An apostrophe is drawn from slot 96, the one a backtick uses, while line widths count the
// advance of slot 39.
int BitmapFont::glyphIndex(char c) {
    return c == '\'' ? 96 : measureIndex(c);
}

double BitmapFont::charWidth(char c) const {
    const int g = measureIndex(c);
    return g < 0 ? 0.0 : advances[std::size_t(g)] * scale;
}

double BitmapFont::textWidth(int from, int to, const std::string& s) const {
    double w = 0.0;
    from = std::max(from, 0);
    to = std::min(to, int(s.size()));
    for (int i = from; i < to; ++i)
        w += charWidth(s[std::size_t(i)]);
    return w;
}

double BitmapFont::linesWidth(const std::vector<std::string>& list) const {
    double w = 0.0;
    for (const auto& s : list)
        w += lineWidth(s);
    return w;
}

// ---- layout -------------------------------------------------------------------------------------

void BitmapFont::emit(const std::string& line) {
    const double W = box.right - box.left;
    if ((flags & bitmapFontFlag::kSplitWords) && lineWidth(line) > W) {
        std::string part;
        for (char c : line) {
            // Strictly less, so a part never grows to the full box width: with W 100 and letters
            // 25 wide, a part closes after three letters.
            if (lineWidth(part) + charWidth(c) < W) {
                part += c;
            } else {
                lines.push_back(part);
                part = std::string(1, c);
            }
        }
        lines.push_back(part);
        return;
    }
    lines.push_back(line);
}

void BitmapFont::setText(const char* text, const platform::Rect* b, double size, int f, platform::Color c) {
    lines.clear();
    // Null text leaves colour, flags, box and scale untouched; empty text still takes them over.
    if (!text)
        return;
    colour = c;
    flags = f;
    if (b)
        box = *b;
    // Set before any measuring, because charWidth multiplies by it.
    scale = size / kLineHeight;
    if (!*text)
        return;

    std::vector<std::vector<std::string>> paragraphs(1);
    std::string word;
    auto endWord = [&] {
        if (!word.empty())
            paragraphs.back().push_back(word);
        word.clear();
    };
    for (const char* p = text; *p; ++p) {
        const char ch = *p;
        if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n') {
            endWord();
            if (ch == '\n')
                paragraphs.emplace_back();
        } else if (ch == '-' || ch == '/') {
            // The hyphen or slash stays with the word it ends, so a line can break right after it.
            word += ch;
            endWord();
        } else {
            word += ch;
        }
    }
    // The text may end without a blank, which would leave the last word pending.
    endWord();
    // Blank paragraphs go only at the two ends; inner ones survive and become empty lines.
    while (!paragraphs.empty() && paragraphs.front().empty())
        paragraphs.erase(paragraphs.begin());
    while (!paragraphs.empty() && paragraphs.back().empty())
        paragraphs.pop_back();

    const double W = box.right - box.left;
    const double space = charWidth(' ');
    for (const auto& words : paragraphs) {
        std::string line;
        for (std::size_t k = 0; k < words.size(); ++k) {
            const std::string& w = words[k];
            // Both widths are cut to whole pixels, and the space counts for the first word too.
            // With W 100, a line of 60.7, a word of 35.6 and a space of 5 give 60 + 40, which
            // still fits.
            if (std::trunc(lineWidth(line)) + std::trunc(lineWidth(w) + space) <= W) {
                if (k > 0)
                    line += ' ';
                line += w;
            } else {
                emit(line);
                line = w;
            }
        }
        emit(line);
    }
    // A first word too wide for the box makes the loop emit the still empty line ahead of it. Such
    // blanks at the top must go, since firstLineY centres by the number of lines.
    while (!lines.empty() && lines.front().empty())
        lines.erase(lines.begin());
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
}

// Vertical centring wins over bottom when both flags are set. Two lines at scale 1 in a box from 0
// to 200 start at 100 - (50 - 2) = 52.
double BitmapFont::firstLineY() const {
    const double n = double(lines.size());
    if (flags & bitmapFontFlag::kVCenter)
        return box.top + (box.bottom - box.top) / 2 - (n * 0.5 * kLineHeight * scale - 2.0);
    if (flags & bitmapFontFlag::kBottom)
        return box.bottom - n * kLineHeight * scale;
    return box.top;
}

// Centring wins over right alignment. The result is negative for a line wider than the box: width
// 140 in a box of 100 gives 50 - 70 = -20, an equal overhang on both sides.
int BitmapFont::lineOffset(const std::string& line) const {
    const int w = int(lineWidth(line));
    if (flags & bitmapFontFlag::kCenter)
        return (box.right - box.left) / 2 - w / 2;
    if (flags & bitmapFontFlag::kRight)
        return (box.right - box.left) - w;
    return 0;
}

// ---- keywords -----------------------------------------------------------------------------------

std::vector<int> BitmapFont::findWords(const std::string& line, const std::vector<std::string>& words) {
    // Collects the position of every matching letter, also inside longer words: "gold" in "Das
    // Gold" gives 4, 5, 6, 7. Only the line is lowered, so the words must be given in lower case.
    std::vector<int> out;
    for (std::size_t p = 0; p < line.size(); ++p)
        for (const std::string& k : words) {
            if (k.empty() || p + k.size() > line.size())
                continue;
            bool match = true;
            for (std::size_t i = 0; i < k.size() && match; ++i)
                match = k[i] == lowerAscii(line[p + i]);
            if (match)
                for (std::size_t i = 0; i < k.size(); ++i)
                    out.push_back(int(p + i));
        }
    return out;
}

std::vector<int> BitmapFont::findKeywords(const std::string& line) const {
    return findWords(line, keywords);
}

std::vector<int> BitmapFont::findHighlightWord(const std::string& line) const {
    if (highlight.empty())
        return {};
    return findWords(line, {highlight});
}

// ---- drawing ------------------------------------------------------------------------------------

namespace {

/// Takes the first position off the list when it is p.
bool takeIf(std::vector<int>& positions, std::size_t& next, int p) {
    // The cursor moves only on a hit, so callers must ask for positions in ascending order.
    if (next < positions.size() && positions[next] == p) {
        ++next;
        return true;
    }
    return false;
}

} // namespace

void BitmapFont::draw() const {
    Canvas* canvas = activeCanvas();
    if (lines.empty() || !canvas)
        return;
    walkGlyphs(true, [&](const GlyphPlace& g) {
        canvas->drawSprite(sheet, &rects[g.glyph], {g.size, g.size}, {float(g.x), float(g.y)},
                           g.keyword ? keywordColour : colour);
    });
}

void BitmapFont::drawOutline(double radius, int directions, int steps, platform::Color c) const {
    Canvas* canvas = activeCanvas();
    if (lines.empty() || !canvas || directions < 1)
        return;
    walkGlyphs(false, [&](const GlyphPlace& g) {
        for (int i = 0; i < directions; ++i) {
            const double a = double(i) / directions * 360.0 * 0.01745329238474369;
            // Works from the outermost ring inwards: radius 6 with 2 steps draws at 6, 4 and 2.
            // Each glyph costs directions * (steps + 1) sprites.
            for (int k = steps + 1; k >= 1; --k) {
                const double d = radius * k / (steps + 1);
                canvas->drawSprite(sheet, &rects[g.glyph], {g.size, g.size},
                                   {float(g.x + d * std::sin(a)), float(g.y + d * std::cos(a))}, c);
            }
        }
    });
}

void BitmapFont::walkGlyphs(bool asText, const std::function<void(const GlyphPlace&)>& visit) const {
    double y = firstLineY();
    for (const std::string& line : lines) {
        double x = box.left + lineOffset(line);
        std::vector<int> keys = asText ? findKeywords(line) : std::vector<int>{};
        // Looked up for the halo as well, so that it follows the raised, smaller letters.
        std::vector<int> lifts = findHighlightWord(line);
        std::size_t nextKey = 0, nextLift = 0;
        for (std::size_t p = 0; p < line.size(); ++p) {
            // Both position lists are consulted before the glyph check. A matched character
            // without a glyph must still be taken off, or the cursor would stick there and later
            // letters would lose their marks.
            const bool keyword = takeIf(keys, nextKey, int(p));
            double lift = 0.0, m = 1.0;
            if (takeIf(lifts, nextLift, int(p))) {
                lift = -10.0 * scale;
                m = 0.8;
            }
            const int g = glyphIndex(line[p]);
            if (g < 0)
                continue;
            const auto at = std::size_t(g);
            // The extra shifts the glyph and also widens the step: advance 20, extra 3 and scale
            // 0.5 draw it 1.5 to the right and move the pen 11.5.
            const int extra = asText ? extraAdvances[at] : 0;
            visit({at, x + extra * scale, y + lift, float(scale * m), keyword});
            // Ignores the smaller size of a highlighted letter, so highlighting does not shift the
            // rest of the line.
            x += (advances[at] + extra) * scale;
        }
        y += kLineHeight * scale;
    }
}

platform::Rect BitmapFont::getBounds() const {
    const double y0 = firstLineY();
    // Left starts at the largest int so that the first line's start replaces it.
    platform::Rect r{INT_MAX, int(y0), 0, int(y0)};
    double y = y0;
    for (const std::string& line : lines) {
        const double start = box.left + lineOffset(line);
        r.left = std::min(r.left, int(start));
        double x = start;
        for (char ch : line) {
            const int g = glyphIndex(ch);
            if (g < 0)
                continue;
            // Steps as the text walk does, extras included, so the right edge can differ from what
            // lineWidth reports.
            x += (advances[std::size_t(g)] + extraAdvances[std::size_t(g)]) * scale;
            r.right = std::max(r.right, int(x));
        }
        y += kLineHeight * scale;
        r.bottom = int(y);
    }
    return r;
}
