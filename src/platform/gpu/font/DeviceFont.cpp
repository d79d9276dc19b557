// Device fonts.
//   1. Glyph sources: where glyph images come from (FreeType faces, the fixed-metric font)
//   2. Creation
//   3. Text drawing
#include "platform/gpu/font/DeviceFont.h"

#include "platform/base/Text.h"
#include "platform/gpu/font/FreeTypeSupport.h"
#include "platform/gpu/font/TextLayout.h"

#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::gpu {

// ---- 1. Glyph sources ---------------------------------------------------------------------------

namespace detail {

/// A rendered glyph: its advance and its coverage image placed relative to the pen and line top.
struct RenderedGlyph {
    // All sizes are whole pixels. The offsets lead from the pen position and the top of the line
    // to the image's top left corner, with y growing downwards.
    std::int32_t advance = 0;
    std::int32_t offsetX = 0;
    std::int32_t offsetY = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // One byte per pixel, width * height in all, rows top down without padding; empty for a glyph
    // that draws nothing.
    std::vector<std::uint8_t> coverage;
};

// Turns bytes into glyph images for DeviceFont::load. Both implementations clear out first, so a
// glyph that cannot be rendered comes back blank instead of keeping old data.
class GlyphSource {
public:
    virtual ~GlyphSource() = default;
    /// Renders the glyph of one cp1252 byte (cp is its code point).
    virtual void render(unsigned char byte, char32_t cp, RenderedGlyph& out) = 0;
};

} // namespace detail

namespace {

constexpr std::int32_t kMaxHeight = 2048;
// A glyph image wider or taller than this many cells of its font is taken as damage, with a floor
// for small fonts whose flourishes run far.
constexpr std::int32_t kGlyphCellsPerSide = 4;
// A 16 pixel font with a widest glyph of 20 would allow 4 * 20 = 80 pixels a side; the floor
// raises that to 256.
constexpr std::int32_t kMinGlyphLimit = 256;
constexpr std::int32_t kDefaultHeight = 16;
constexpr std::uint32_t kNonAntialiasedQuality = 3;
// Serves both the choice of face and the decision to embolden, so the two agree on what counts as
// bold.
constexpr std::uint32_t kBoldWeight = 600;

// Draws each visible byte as a solid box that fills its cell, which needs no font file. The cell
// is half the height wide, rounded up: height 17 gives width 9.
class FixedMetricSource : public detail::GlyphSource {
public:
    explicit FixedMetricSource(std::int32_t height) : height_(height), advance_((height + 1) / 2) {}

    void render(unsigned char byte, char32_t, detail::RenderedGlyph& out) override {
        out = {};
        if (byte < 0x20)
            return;
        out.advance = advance_;
        // Space and no-break space move the pen but have no image.
        if (byte == 0x20 || byte == 0xA0)
            return;
        out.width = advance_;
        out.height = height_;
        out.coverage.assign(std::size_t(advance_) * std::size_t(height_), 0xFF);
    }

private:
    std::int32_t height_ = 1;
    std::int32_t advance_ = 1;
};

// Renders glyphs from a FreeType face. open() must succeed before render() is called, since it
// sets the face, its size and the ascent and size limit that render() uses.
class FreeTypeSource : public detail::GlyphSource {
public:
    // Opens the face and sets its size. Fills the metrics; false when the face cannot be used.
    bool open(const FaceChoice& choice, std::shared_ptr<detail::FreeTypeLibrary> library,
              const FontParams& params, FontMetrics& metrics, bool& synthBold, bool& synthItalic) {
        const bool opened = choice.memory ? face_.openMemory(library, choice.memory, choice.faceIndex)
                                          : face_.openFile(library, choice.path, choice.faceIndex);
        if (!opened)
            return false;
        FT_Face face = face_.get();
        if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
            // Symbol faces map the bytes into the private area at 0xF000.
            if (FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL) == 0)
                symbol_ = true;
            else if (face->num_charmaps > 0)
                FT_Set_Charmap(face, face->charmaps[0]);
        }
        // The sign survives the clamp because it carries meaning: a positive height is the whole
        // cell, a negative one the em size. Zero becomes a cell of 16.
        std::int32_t h = std::clamp(params.height, -kMaxHeight, kMaxHeight);
        if (h == 0)
            h = kDefaultHeight;
        // Bitmap sizes are matched by magnitude alone, and the requested width has no effect on
        // such a face.
        if (!FT_IS_SCALABLE(face)) {
            if (!openFixedSize(std::abs(h), metrics))
                return false;
        } else if (!setScalableSize(h, params.width, metrics)) {
            return false;
        }
        // Styles are synthesized just where the face lacks them; a face that is bold already would
        // otherwise be thickened twice.
        synthBold = params.weight >= kBoldWeight && !detail::faceIsBold(face);
        synthItalic = params.italic && !detail::faceIsItalic(face);
        synthBold_ = synthBold;
        synthItalic_ = synthItalic;
        mono_ = params.quality == kNonAntialiasedQuality;
        ascent_ = metrics.ascent;
        // The larger of cell height and widest glyph sets the limit: height 100 and width 150 give
        // 4 * 150 = 600, unless the atlas limit is lower.
        maxGlyphSide_ = std::clamp(kGlyphCellsPerSide * std::max(metrics.height, metrics.maxWidth),
                                   kMinGlyphLimit, GlyphAtlas::kMaxGlyphSide);
        return true;
    }

    void render(unsigned char byte, char32_t cp, detail::RenderedGlyph& out) override {
        out = {};
        if (byte < 0x20)
            return; // control bytes neither draw nor advance
        FT_Face face = face_.get();
        FT_UInt index = 0;
        if (symbol_) {
            // Byte 0x41 is looked up as 0xF041 first, then as plain 0x41 for symbol faces that map
            // the bytes directly.
            index = FT_Get_Char_Index(face, 0xF000u | byte);
            if (index == 0)
                index = FT_Get_Char_Index(face, byte);
        } else {
            // Index 0 is not treated as an error: FreeType then loads the face's missing-glyph
            // image.
            index = FT_Get_Char_Index(face, cp);
        }
        // Embedded bitmaps are refused for scalable faces, so that their glyphs come from
        // outlines, which the slant below needs.
        FT_Int32 flags = FT_IS_SCALABLE(face) ? FT_LOAD_NO_BITMAP : FT_LOAD_DEFAULT;
        flags |= mono_ ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL;
        if (FT_Load_Glyph(face, index, flags) != 0)
            return;
        FT_GlyphSlot slot = face->glyph;
        // Slanting works on the outline and so has to precede rendering; a bitmap glyph stays
        // upright.
        if (synthItalic_ && slot->format == FT_GLYPH_FORMAT_OUTLINE)
            FT_GlyphSlot_Oblique(slot);
        if (synthBold_)
            FT_GlyphSlot_Embolden(slot);
        // The advance is in 1/64 pixel and is rounded to the nearest pixel: 672 (10.5 pixels)
        // gives 704 >> 6 = 11. It is read after emboldening, which can widen it, and before the
        // early returns below, so a glyph that fails later still moves the pen.
        out.advance = static_cast<std::int32_t>((slot->advance.x + 32) >> 6);
        // A damaged face can have an outline many times its size; rendering it would cost the
        // square of that in memory. Such a glyph keeps its advance and draws nothing.
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
            // The control box is cheap to get and encloses the whole outline. Its coordinates are
            // in 1/64 pixel and are widened to 64 bits so that the subtraction cannot overflow.
            FT_BBox box{};
            FT_Outline_Get_CBox(&slot->outline, &box);
            if (tooLarge((std::int64_t(box.xMax) - box.xMin) / 64, (std::int64_t(box.yMax) - box.yMin) / 64))
                return;
        }
        if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
            FT_Render_Glyph(slot, mono_ ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0)
            return;
        // Checks the final bitmap too, since glyphs that arrive as bitmaps skipped the outline
        // test.
        if (tooLarge(slot->bitmap.width, slot->bitmap.rows))
            return;
        // The slot belongs to the face and is overwritten by the next load, so the pixels are
        // copied out now.
        copyBitmap(slot->bitmap, out);
        out.offsetX = slot->bitmap_left;
        // bitmap_top counts up from the baseline, while offsetY counts down from the line top:
        // ascent 13 and bitmap_top 10 give 3.
        out.offsetY = ascent_ - slot->bitmap_top;
    }

private:
    // Derives pixels per em from the requested height and width, sets the face to that size and
    // fills the metrics. Works in font units until the final rounding, so errors do not add up.
    bool setScalableSize(std::int32_t h, std::uint32_t width, FontMetrics& metrics) {
        FT_Face face = face_.get();
        const double upem = face->units_per_EM > 0 ? face->units_per_EM : 1000.0;
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        // FreeType marks an absent OS/2 table with version 0xFFFF.
        const bool hasOs2 = os2 != nullptr && os2->version != 0xFFFF;
        // The cell is the face's Windows ascent and descent, which metric-compatible faces match.
        double ascentUnits = hasOs2 ? os2->usWinAscent : 0.0;
        double descentUnits = hasOs2 ? os2->usWinDescent : 0.0;
        // Falls back to the face's general ascender and descender; the latter is normally negative
        // below the baseline, hence the sign change.
        if (ascentUnits + descentUnits <= 0) {
            ascentUnits = face->ascender;
            descentUnits = -double(face->descender);
        }
        // With no usable vertical metrics at all, the em is split 80 to 20, which also keeps the
        // divisor cell above zero.
        if (ascentUnits + descentUnits <= 0 || ascentUnits < 0) {
            ascentUnits = upem * 0.8;
            descentUnits = upem * 0.2;
        }
        const double cell = ascentUnits + descentUnits;
        double ppemY = 0;
        if (h > 0) {
            // For h = 16 with 2048 units per em, ascent 1854 and descent 434, the cell is 2288
            // units: ppemY is 16 * 2048 / 2288 = 14.32 and the ascent 12.97, rounded to 13.
            ppemY = h * upem / cell;
            metrics.height = h;
            metrics.ascent =
                std::clamp<std::int32_t>(std::int32_t(std::lround(ascentUnits * h / cell)), 0, h);
        } else {
            // The same face with h = -16 gets 16 pixels per em, a height of 17.875 rounded to 18
            // and an ascent of 14.48 rounded to 14.
            ppemY = -h;
            metrics.height = std::max<std::int32_t>(1, std::int32_t(std::lround(cell * ppemY / upem)));
            metrics.ascent = std::clamp<std::int32_t>(std::int32_t(std::lround(ascentUnits * ppemY / upem)),
                                                      0, metrics.height);
        }
        // Taken as the remainder, not rounded on its own, so ascent and descent add up to the
        // height exactly.
        metrics.descent = metrics.height - metrics.ascent;
        double ppemX = ppemY;
        const double avgUnits = hasOs2 && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : upem / 2;
        // A requested width is the average character width: 8 pixels with an average of 904 units
        // in an em of 2048 give ppemX 18.12. Width 0 keeps the face's proportions.
        if (width > 0)
            ppemX =
                std::min<double>(std::min<std::uint32_t>(width, kMaxHeight), kMaxHeight) * upem / avgUnits;
        ppemX = std::clamp(ppemX, 1.0, 4.0 * kMaxHeight);
        ppemY = std::clamp(ppemY, 1.0, 4.0 * kMaxHeight);
        // FreeType takes the size in 1/64 point; at 72 dpi a point is one pixel.
        if (FT_Set_Char_Size(face, FT_F26Dot6(std::lround(ppemX * 64)), FT_F26Dot6(std::lround(ppemY * 64)),
                             72, 72) != 0)
            return false;
        metrics.averageWidth = std::int32_t(std::lround(avgUnits * ppemX / upem));
        metrics.maxWidth =
            std::int32_t(std::lround(double(face->bbox.xMax - face->bbox.xMin) * ppemX / upem));
        return true;
    }

    // A face with bitmap sizes only: the size nearest the requested height.
    bool openFixedSize(std::int32_t h, FontMetrics& metrics) {
        FT_Face face = face_.get();
        if (face->num_fixed_sizes <= 0 || face->available_sizes == nullptr)
            return false;
        // The strict comparison below keeps the earlier size when two are equally near.
        int best = 0;
        for (int i = 1; i < face->num_fixed_sizes; ++i) {
            if (std::abs(face->available_sizes[i].height - h) <
                std::abs(face->available_sizes[best].height - h))
                best = i;
        }
        if (FT_Select_Size(face, best) != 0)
            return false;
        const auto& m = face->size->metrics;
        metrics.ascent = std::int32_t((m.ascender + 32) >> 6);
        metrics.descent = std::int32_t((-m.descender + 32) >> 6);
        metrics.height = std::max(1, metrics.ascent + metrics.descent);
        // These faces get half the widest advance as their average width, an estimate and not a
        // measurement.
        metrics.averageWidth = std::int32_t((m.max_advance + 32) >> 6) / 2;
        metrics.maxWidth = std::int32_t((m.max_advance + 32) >> 6);
        return true;
    }

    // Converts a FreeType bitmap to one coverage byte per pixel. An empty bitmap or another pixel
    // mode leaves the image empty, while the advance set by render() stands.
    static void copyBitmap(const FT_Bitmap& bitmap, detail::RenderedGlyph& out) {
        const std::int32_t w = std::int32_t(bitmap.width);
        const std::int32_t h = std::int32_t(bitmap.rows);
        if (w <= 0 || h <= 0 || bitmap.buffer == nullptr)
            return;
        const bool gray = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY;
        const bool monoBits = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
        const bool bgra = bitmap.pixel_mode == FT_PIXEL_MODE_BGRA;
        if (!gray && !monoBits && !bgra)
            return;
        // Gray levels other than 256 are stretched to the full range: with 5 levels, value 2
        // becomes 2 * 255 / 4 = 127.
        const int grays = bitmap.num_grays > 1 ? bitmap.num_grays : 256;
        out.width = w;
        out.height = h;
        out.coverage.assign(std::size_t(w) * std::size_t(h), 0);
        const std::ptrdiff_t pitch = bitmap.pitch;
        for (std::int32_t y = 0; y < h; ++y) {
            // A negative pitch stores rows bottom up from the buffer's start.
            const unsigned char* row =
                pitch >= 0 ? bitmap.buffer + y * pitch : bitmap.buffer + (h - 1 - y) * -pitch;
            std::uint8_t* dst = out.coverage.data() + std::size_t(y) * std::size_t(w);
            for (std::int32_t x = 0; x < w; ++x) {
                // One-bit rows store the leftmost pixel in the top bit: x = 10 reads byte 1 with
                // mask 0x20. From BGRA pixels just the alpha byte is kept, so colour glyphs draw
                // as silhouettes in the text colour.
                if (gray)
                    dst[x] = grays == 256 ? row[x] : std::uint8_t(row[x] * 255 / (grays - 1));
                else if (monoBits)
                    dst[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 0xFF : 0;
                else
                    dst[x] = row[x * 4 + 3];
            }
        }
    }

    detail::FreeTypeFace face_;
    bool symbol_ = false;
    bool mono_ = false;
    bool tooLarge(std::int64_t w, std::int64_t h) const { return w > maxGlyphSide_ || h > maxGlyphSide_; }

    bool synthBold_ = false;
    bool synthItalic_ = false;
    std::int32_t ascent_ = 0;
    std::int32_t maxGlyphSide_ = GlyphAtlas::kMaxGlyphSide;
};

} // namespace

// ---- 2. Creation --------------------------------------------------------------------------------

DeviceFont::~DeviceFont() = default;

// Tries the requested face, then the default one, and sets out after one of them has opened; on
// failure out stays null.
HRESULT DeviceFont::create(FontRegistry& registry, const FontParams& params,
                           std::unique_ptr<DeviceFont>& out) {
    out.reset();
    const bool bold = params.weight >= kBoldWeight;
    std::unique_ptr<DeviceFont> font(new DeviceFont());
    font->params_ = params;
    auto source = std::make_unique<FreeTypeSource>();
    FaceChoice choice = registry.findFace(params.faceName, bold, params.italic, params.pitchAndFamily);
    bool ok = choice.found && source->open(choice, registry.library(), params, font->metrics_,
                                           font->synthBold_, font->synthItalic_);
    if (!ok) {
        // The chosen face is unreadable (a damaged installed file): take the system's default.
        choice = registry.findFace("", bold, params.italic, params.pitchAndFamily);
        // A failed open() may leave a face, flags or metrics behind, so the second attempt starts
        // with a fresh source and cleared metrics.
        source = std::make_unique<FreeTypeSource>();
        font->metrics_ = {};
        ok = choice.found && source->open(choice, registry.library(), params, font->metrics_,
                                          font->synthBold_, font->synthItalic_);
    }
    if (!ok)
        return E_FAIL;
    font->face_ = std::move(choice);
    font->source_ = std::move(source);
    out = std::move(font);
    return S_OK;
}

// Takes the height by magnitude, at least 1. A fifth of it, rounded down, is descent: 16 gives
// descent 3, ascent 13 and a width of 8, the same width FixedMetricSource advances by.
std::unique_ptr<DeviceFont> DeviceFont::createFixedMetric(std::int32_t height) {
    const std::int32_t h = std::clamp<std::int32_t>(height < 0 ? -height : height, 1, kMaxHeight);
    std::unique_ptr<DeviceFont> font(new DeviceFont());
    font->params_.height = h;
    font->params_.faceName = "Fixed";
    font->metrics_.height = h;
    font->metrics_.ascent = h - h / 5;
    font->metrics_.descent = h / 5;
    font->metrics_.averageWidth = (h + 1) / 2;
    font->metrics_.maxWidth = (h + 1) / 2;
    font->source_ = std::make_unique<FixedMetricSource>(h);
    return font;
}

// Renders a glyph and stores it in the atlas the first time its byte is needed; later calls return
// at once.
void DeviceFont::load(unsigned char c) {
    Glyph& g = glyphs_[c];
    if (g.loaded)
        return;
    // Set before rendering, so a glyph that fails is not tried again on every draw.
    g.loaded = true;
    detail::RenderedGlyph rendered;
    source_->render(c, cp1252ToUnicode(c), rendered);
    g.advance = rendered.advance;
    g.offsetX = rendered.offsetX;
    g.offsetY = rendered.offsetY;
    int page = -1;
    Rect placed;
    // Page and source rectangle change just when the atlas accepts the image; a refused glyph
    // still advances the pen.
    if (atlas_.add(rendered.width, rendered.height, rendered.coverage.data(), page, placed)) {
        g.page = page;
        g.src = placed;
    }
    // The copy in advances_ is the table that drawText hands to layoutText.
    advances_[c] = g.advance;
}

std::int32_t DeviceFont::advanceOf(unsigned char c) {
    load(c);
    return glyphs_[c].advance;
}

HRESULT DeviceFont::onLostDevice() {
    return S_OK;
}

HRESULT DeviceFont::onResetDevice() {
    // Glyph records keep their pages and rectangles across a reset, so nothing is rendered again
    // here.
    atlas_.touchAll();
    return S_OK;
}

// ---- 3. Text drawing ----------------------------------------------------------------------------

std::int32_t DeviceFont::drawText(GlyphSink* sink, const char* text, std::int32_t count, Rect* rect,
                                  std::uint32_t format, Color color) {
    if (text == nullptr)
        return 0;
    // A negative count means that the text is terminated. Otherwise at most count bytes are
    // examined, and a zero byte ends the text early.
    const std::size_t length = count < 0 ? std::strlen(text) : strnlen(text, std::size_t(count));
    const std::string_view view(text, length);
    // Every glyph must be loaded before layout, because layoutText reads widths from advances_,
    // which load() fills.
    for (char c : view)
        load(static_cast<unsigned char>(c));

    Rect box;
    if (rect != nullptr)
        box = *rect;
    else
        format |= DT_NOCLIP;
    const TextBlock block = layoutText(view, box, format, metrics_.height, advances_);
    // Measuring writes the text's bounds back to the caller's rectangle and returns before
    // anything is drawn.
    if (format & DT_CALCRECT) {
        if (rect != nullptr)
            *rect = block.bounds;
        return block.height;
    }
    // The height is returned even when nothing can be seen, so callers can still advance to the
    // next block.
    if (sink == nullptr || alphaOf(color) == 0)
        return block.height;

    const bool clip = (format & DT_NOCLIP) == 0;
    if (clip && box.empty())
        return block.height;
    for (const TextLine& line : block.lines) {
        // The pen and corners use 64 bits so that adding many advances to a far-off start cannot
        // overflow.
        std::int64_t pen = line.x;
        for (std::size_t i = line.begin; i < line.end; ++i) {
            const Glyph& g = glyphs_[static_cast<unsigned char>(view[i])];
            if (g.page >= 0) {
                std::int64_t x0 = pen + g.offsetX;
                std::int64_t y0 = std::int64_t(line.y) + g.offsetY;
                std::int64_t x1 = x0 + g.src.width();
                std::int64_t y1 = y0 + g.src.height();
                Rect src = g.src;
                if (clip) {
                    const std::int64_t cx0 = std::max<std::int64_t>(x0, box.left);
                    const std::int64_t cy0 = std::max<std::int64_t>(y0, box.top);
                    const std::int64_t cx1 = std::min<std::int64_t>(x1, box.right);
                    const std::int64_t cy1 = std::min<std::int64_t>(y1, box.bottom);
                    if (cx0 < cx1 && cy0 < cy1) {
                        // The source rectangle shrinks by what was cut from each side: a glyph
                        // from x 5 to 15 in a box from 8 to 12 loses 3 pixels left and 3 right,
                        // and its remaining 4 are drawn at x 8.
                        src.left += std::int32_t(cx0 - x0);
                        src.top += std::int32_t(cy0 - y0);
                        src.right -= std::int32_t(x1 - cx1);
                        src.bottom -= std::int32_t(y1 - cy1);
                        sink->drawGlyph(atlas_.page(std::size_t(g.page)), src, float(cx0), float(cy0), color);
                    }
                } else {
                    sink->drawGlyph(atlas_.page(std::size_t(g.page)), src, float(x0), float(y0), color);
                }
            }
            // Runs for blank and clipped glyphs too, so the following ones keep their places.
            pen += g.advance;
        }
    }
    return block.height;
}

} // namespace platform::gpu
