/*
 * Builds the named fonts of a configuration tree and draws text with them, plain or as a halo of
 * shifted copies. Construction takes the size and sprite batch from the Direct3D wrapper, installs
 * font files, then creates fonts at heights scaled to that width. The text calls resolve a name, a
 * string pointer or a point and end in draw, which chooses the batch and the glyph sink. Halos try
 * the picture cache through drawKeptHalo first and fall back to separate draws. The cache is keyed
 * by font pointers, so it is emptied before the fonts are destroyed.
 */
#include "gfx/FontManager.h"

#include "core/GameFile.h"
#include "core/Logger.h"
#include "core/Node.h"
#include "gfx/D3D.h"
#include "gfx/DeviceLoss.h"
#include "gfx/GlyphSpriteSink.h"
#include "gfx/Sprite.h"
#include "gfx/TextHaloCache.h"
#include "platform/base/Clock.h"
#include "platform/gpu/font/FontRegistry.h"

#include <algorithm>
#include <cmath>

namespace gpu = platform::gpu;
using platform::Rect;
using platform::Vec2;

// ---- records -------------------------------------------------------------------------------------

FontDesc::FontDesc() : FontDesc("Arial", 26, 0, false, 400, 1, 0, 0, 5, 1) {}

// The parameters come in another order than the fields of FontParams, so the initialiser
// rearranges them. Both orders must be kept in step, since many of the values share a type and a
// swap would compile.
FontDesc::FontDesc(std::string faceName, std::int32_t height, std::uint32_t width, bool italic,
                   std::uint32_t weight, std::uint32_t charSet, std::uint32_t pitchAndFamily,
                   std::uint32_t outputPrecision, std::uint32_t quality, std::uint32_t mipLevels)
    : gpu::FontParams{height,  width,           weight,  mipLevels,      italic,
                      charSet, outputPrecision, quality, pitchAndFamily, std::move(faceName)} {}

namespace {
// Copies only the creation values of the description and replaces height and face in the copy. The
// description itself keeps the design height and the requested face.
gpu::FontParams paramsOf(const FontDesc& d, std::int32_t height, const std::string& face) {
    gpu::FontParams p = d;
    p.height = height;
    p.faceName = face;
    return p;
}
} // namespace

// A design height of 26 gives 20 at a width of 1024 (0.8 * 26 = 20.8, truncated), 26 at 1280, 27
// at 1366 and again 26 from 1440 on.
std::int32_t Font::scaledHeight(std::int32_t designHeight, std::uint32_t backBufferWidth) {
    double h = double(designHeight);
    if (backBufferWidth < 1440)
        h = double(backBufferWidth) / 1280.0 * h;
    return std::int32_t(h);
}

Font::Font(const FontDesc& d, std::uint32_t backBufferWidth) : desc(d), name(d.name) {
    const std::int32_t h = scaledHeight(d.height, backBufferWidth);
    gpu::FontRegistry& registry = gpu::FontRegistry::process();
    // The second attempt keeps the scaled height and the other values and changes only the face.
    // If it fails too, deviceFont stays null and draw returns 0 for this font.
    if (FAILED(gpu::DeviceFont::create(registry, paramsOf(d, h, d.faceName), deviceFont)))
        gpu::DeviceFont::create(registry, paramsOf(d, h, "Arial"), deviceFont);
}

// Takes ownership of the device font as it is. No scaling happens here, so the height in desc need
// not be the pixel height of the font.
Font::Font(const FontDesc& d, std::unique_ptr<gpu::DeviceFont> font)
    : deviceFont(std::move(font)), desc(d), name(d.name) {}

Font::~Font() = default;

void Font::onLostDevice() {
    passLostDevice(deviceFont);
}

void Font::onResetDevice() {
    passResetDevice(deviceFont);
}

FontFile::FontFile(std::string entryName, const std::string& file, GobArchive* archive)
    : name(std::move(entryName)) {
    // Font files come from the archive only, never from loose files.
    if (!archive || file.empty())
        return;
    // A member the archive does not have installs nothing, without a line or a pause.
    std::optional<std::vector<std::uint8_t>> bytes = readGameFile(file, archive);
    if (!bytes)
        return;
    // A member that exists but has no bytes is treated like one without a readable face: handle 0
    // and a log line.
    handle = bytes->empty()
                 ? 0
                 : gpu::FontRegistry::process().installFromMemory(bytes->data(), bytes->size(), &fontCount);
    // The count is reset so that it agrees with the handle, whatever the installation left in it.
    if (handle == 0) {
        fontCount = 0;
        logLine(3, 2,
                "FontFile::FontFile   font file cannot be used: " + file +
                    " holds no font face that can be read");
    }
    // The pause also follows a failed installation, as only a missing member, a missing archive or
    // an empty file name returns earlier. Three members present in the archive add 1500 ms to the
    // building of the manager.
    platform::clock().sleep(kInstallPauseMillis);
}

FontFile::~FontFile() {
    // Handle 0 means that nothing was installed, so there is nothing to take back from the
    // registry.
    if (handle != 0)
        gpu::FontRegistry::process().remove(handle);
    handle = 0;
    fontCount = 0;
}

// ---- manager -------------------------------------------------------------------------------------

FontManager::FontManager() {
    // Without the wrapper the size stays at the 1024 x 768 defaults. The sink and the halo cache
    // are made together, so either both exist or neither does.
    if (D3D::exists()) {
        d3d = D3D::getInstance();
        width = d3d->getWidth();
        height = d3d->getHeight();
        Sprite* sprite = d3d->getSprite();
        if (d3d->getDevice() && sprite && sprite->getSprite()) {
            sink = std::make_unique<GlyphSpriteSink>(d3d->getDevice(), sprite->getSprite());
            halos = std::make_unique<TextHaloCache>(d3d->getDevice(), sprite->getSprite());
        }
    }
}

// The delegated constructor runs first because loadFonts needs the width it reads. Once it has
// finished the object counts as constructed, so an exception thrown while loading still runs the
// destructor.
FontManager::FontManager(const Node* tree, GobArchive* archive) : FontManager() {
    if (!tree)
        return;
    // The files first, so that the faces they install exist when the fonts are created.
    loadFontFiles(tree->getChild(0, "Ressources"), archive);
    loadFonts(tree->getChild(0, "Fonts"));
}

FontManager::~FontManager() {
    release();
}

void FontManager::loadFontFiles(const Node* resources, GobArchive* archive) {
    if (!resources)
        return;
    // The loop ends at the first index without a child. An entry without a "File" child passes an
    // empty file name: it installs nothing but is still listed under its name.
    for (int i = 0; const Node* entry = resources->getChild(i); ++i) {
        std::string file;
        if (const Node* f = entry->getChild(0, "File"))
            file = f->getText(0, {});
        // The installation happens in the FontFile constructor, before the name is checked. A
        // second entry of the same name is therefore installed, waits out its pause, and is
        // removed again when the refused object is destroyed.
        offerFontFile(std::make_unique<FontFile>(entry->getName(), file, archive));
    }
}

void FontManager::loadFonts(const Node* fontsNode) {
    if (!fontsNode)
        return;
    for (int i = 0; const Node* n = fontsNode->getChild(i); ++i) {
        // Every entry starts from the default description, so a key that is absent leaves its
        // default in place.
        auto desc = std::make_unique<FontDesc>();
        desc->name = n->getName();
        if (const Node* k = n->getChild(0, "Font_Name"))
            desc->faceName = k->getText(0, desc->faceName);
        if (const Node* k = n->getChild(0, "Size"))
            desc->height = k->getInt(0, desc->height);
        if (const Node* k = n->getChild(0, "Italic"))
            desc->italic = k->getInt(0, desc->italic ? 1 : 0) != 0;
        // Only the exact text "BOLD" gives weight 900. Any other value gives 400, which is also
        // the default when the key or its value is absent.
        if (const Node* k = n->getChild(0, "Weight"); k && k->getValue(0))
            desc->weight = k->getText(0, {}) == "BOLD" ? FontDesc::kBoldWeight : 400;
        // The font copies the description, so this must come before the move below. A description
        // is kept even when its font is refused as a duplicate, so the two lists can differ in
        // length and must not be matched by index.
        offerFont(std::make_unique<Font>(*desc, width));
        descriptions.push_back(std::move(desc));
    }
}

void FontManager::release() {
    // The texture copies go first: they copy pages the fonts own.
    if (sink)
        sink->clear();
    if (halos)
        halos->clear();
    // The fonts go before the files that may have supplied their faces. The manager stays usable
    // afterwards, as its size, sink and cache object remain and new fonts can be offered.
    fonts.clear();
    fontFiles.clear();
    descriptions.clear();
}

// Kept halos are dropped here and not rebuilt on reset; later outline draws fill the cache again.
// The fonts themselves stay listed, so Font pointers remain valid across a device loss.
void FontManager::onLostDevice() {
    if (halos)
        halos->clear();
    for (auto it = fonts.rbegin(); it != fonts.rend(); ++it)
        (*it)->onLostDevice();
}

void FontManager::onResetDevice() {
    for (auto it = fonts.rbegin(); it != fonts.rend(); ++it)
        (*it)->onResetDevice();
}

// The comparison is exact, including case. The manager owns the result, so the pointer must not be
// used after release or after the manager has been replaced.
Font* FontManager::getFont(std::string_view fontName) const {
    for (const auto& f : fonts)
        if (f->getName() == fontName)
            return f.get();
    return nullptr;
}

// A refused font is destroyed when the parameter goes out of scope, so a caller must not keep a
// raw pointer to it unless the answer was true.
bool FontManager::offerFont(std::unique_ptr<Font> font) {
    if (!font || getFont(font->getName()))
        return false;
    fonts.push_back(std::move(font));
    return true;
}

// Names are compared, not file paths, so one archive member may be listed under two entry names.
bool FontManager::offerFontFile(std::unique_ptr<FontFile> file) {
    if (!file)
        return false;
    for (const auto& f : fontFiles)
        if (f->getName() == file->getName())
            return false;
    fontFiles.push_back(std::move(file));
    return true;
}

// ---- placement rules -----------------------------------------------------------------------------

Rect FontManager::anchoredRect(Vec2 point, std::uint32_t format, std::uint32_t w, std::uint32_t h) {
    // The sizes become signed first because a centred box can start left of or above the screen.
    const auto W = std::int32_t(w);
    const auto H = std::int32_t(h);
    Rect r;
    // Centring is tested before right alignment and wins when both bits are set. For x = 100 on a
    // width of 1024 the box runs from -412 to 612, so its middle is at 100.
    if (format & DT_CENTER) {
        r.left = std::int32_t(point.x - float(W / 2));
        r.right = W + r.left;
    } else if (format & DT_RIGHT) {
        r.left = 0;
        r.right = std::int32_t(point.x);
    } else {
        // The right edge is the screen's, not left + W: for x = 100 on a width of 1024 the box
        // runs from 100 to 1024 and lines wrap or clip there.
        r.left = std::int32_t(point.x);
        r.right = W;
    }
    if (format & DT_VCENTER)
        r.top = std::int32_t(point.y - float(H / 2));
    else
        r.top = std::int32_t(point.y);
    // The box keeps the full screen height. With y = 100 on a height of 768 it ends at 868, or
    // runs from -284 to 484 when centred vertically.
    r.bottom = H + r.top;
    return r;
}

std::vector<Rect> FontManager::haloRects(const Rect& rect, double radius, int directions, int steps) {
    // pi / 180 as a single-precision number, widened.
    constexpr double kDegree = 0.01745329238474369;
    std::vector<Rect> out;
    const int n = std::min(directions, 10);
    // No direction, or a negative number of steps, gives an empty halo. Zero steps still give one
    // copy per direction, at the full radius.
    if (n < 1 || steps + 1 < 1)
        return out;
    out.reserve(std::size_t(n) * std::size_t(steps + 1));
    for (int i = 0; i < n; ++i) {
        // Direction 0 has sine 0 and cosine 1, which moves the copy straight down, since y grows
        // downwards.
        const double a = double(i) / double(n) * 360.0 * kDegree;
        const double s = std::sin(a);
        const double c = std::cos(a);
        // The factor k / (steps + 1) falls from 1 but never reaches 0. With 3 steps and radius 4
        // the offsets along a direction are 4, 3, 2 and 1, so nearer copies are drawn over farther
        // ones.
        for (int k = steps + 1; k >= 1; --k) {
            const double dx = s * k / double(steps + 1) * radius;
            const double dy = c * k / double(steps + 1) * radius;
            // All four edges are shifted by the same offset and then cut to whole pixels towards
            // zero: 10 + 2.7 becomes 12.
            out.push_back({std::int32_t(rect.left + dx), std::int32_t(rect.top + dy),
                           std::int32_t(rect.right + dx), std::int32_t(rect.bottom + dy)});
        }
    }
    return out;
}

// ---- drawing -------------------------------------------------------------------------------------

std::int32_t FontManager::draw(Font* font, const char* text, Rect* rect, std::uint32_t format,
                               platform::Color color) {
    if (!font || !text || !font->getDeviceFont())
        return 0;
    // The observer sees the rectangle as passed in, before a measuring call writes to it, and an
    // empty one for null. Measuring calls are reported too.
    if (drawObserver)
        drawObserver(DrawCall{font->getName(), text, rect ? *rect : Rect{}, format, color});
    gpu::SpriteBatch* batch = nullptr;
    if (d3d && d3d->getSprite())
        batch = d3d->getSprite()->getSprite();
    // Measuring, or having no batch to draw into, leaves the transform and the batch state alone.
    // The device font still does the layout, so the caller gets a height.
    if (!batch || !sink || (format & DT_CALCRECT))
        return font->getDeviceFont()->drawText(batch && sink ? sink.get() : nullptr, text, -1, rect, format,
                                               color);
    // Texts are placed in plain back-buffer pixels whatever transform sprite drawing left.
    batch->setTransform(textTransform);
    // A text drawn outside an open batch is drawn at once in a batch of its own.
    const bool ownBatch = !batch->isOpen();
    if (ownBatch)
        batch->begin(gpu::kSpriteAlphaBlend);
    const std::int32_t h = font->getDeviceFont()->drawText(sink.get(), text, -1, rect, format, color);
    // Only a batch begun here is ended here. One the caller opened stays open, so its sprites and
    // this text keep their order.
    if (ownBatch)
        batch->end();
    return h;
}

// A false answer comes before any drawing, observer call or state change, so the caller can take
// another route without doubling anything. After those checks the halo is dealt with completely
// and the answer is true, even when no picture was kept.
bool FontManager::drawKeptHalo(Font* font, const char* text, const Rect& rect, double radius, int directions,
                               int steps, std::uint32_t format, platform::Color color,
                               const std::vector<Rect>& copies, bool unseen) {
    gpu::DeviceFont* deviceFont = font->getDeviceFont();
    gpu::SpriteBatch* batch = d3d && d3d->getSprite() ? d3d->getSprite()->getSprite() : nullptr;
    if (!halos || !deviceFont || !batch || !sink || (format & DT_CALCRECT) || copies.empty())
        return false;
    // One combined picture blends as its copies do only when they blend; copies that are copied
    // over each other are drawn one by one.
    if (batch->isOpen() && !(batch->beginFlags() & gpu::kSpriteAlphaBlend))
        return false;
    batch->setTransform(textTransform);
    const bool ownBatch = !batch->isOpen();
    if (ownBatch)
        batch->begin(gpu::kSpriteAlphaBlend);
    // The copies go straight to the device font and not through draw, so the observer has to be
    // told here.
    if (drawObserver)
        for (const Rect& r : copies)
            drawObserver(DrawCall{font->getName(), text, r, format, color});
    // The copies follow from rect, radius, directions and steps, so the key holds those and not
    // the list. Any new value that changes how a halo looks must be added to it.
    const TextHaloCache::Key key{font, text, rect, format, color, radius, directions, steps};
    // The glyphs go into the sink the cache supplies, not into the manager's own, so that the
    // copies end up in one picture.
    const bool kept = halos->draw(key, [&](gpu::GlyphSink& into) {
        if (unseen) {
            layOutUnseen(font, text, format, color, copies);
            return;
        }
        // The rectangle is taken by value because drawText needs one it may write to, and copies
        // is const.
        for (Rect r : copies)
            deviceFont->drawText(&into, text, -1, &r, format, color);
    });
    // The cache drew nothing in this case, so the halo is still owed to the batch; an unseen one
    // only needs its glyphs loaded.
    if (!kept && unseen)
        layOutUnseen(font, text, format, color, copies);
    else if (!kept) // not kept (seen first now, or too large): copy by copy
        for (Rect r : copies)
            deviceFont->drawText(sink.get(), text, -1, &r, format, color);
    if (ownBatch)
        batch->end();
    return true;
}

std::int32_t FontManager::drawText(Font* font, const char* text, Rect* rect, std::uint32_t format,
                                   platform::Color color) {
    return draw(font, text, rect, format, color);
}

void FontManager::drawTextStr(Font* font, const std::string* text, Rect* rect, std::uint32_t format,
                              platform::Color color) {
    if (text)
        draw(font, text->c_str(), rect, format, color);
}

void FontManager::drawTextAt(Font* font, const char* text, Vec2 point, std::uint32_t format,
                             platform::Color color) {
    // The box is local, so a rectangle measured with DT_CALCRECT does not reach the caller;
    // drawText with a rectangle serves for that.
    Rect r = anchoredRect(point, format, width, height);
    draw(font, text, &r, format, color);
}

void FontManager::drawTextStrAt(Font* font, const std::string* text, Vec2 point, std::uint32_t format,
                                platform::Color color) {
    if (text)
        drawTextAt(font, text->c_str(), point, format, color);
}

void FontManager::drawTextFull(Font* font, const char* text, std::uint32_t format, platform::Color color) {
    // This is the size taken at construction, which matches the back buffer because the manager is
    // rebuilt after a mode change.
    Rect r{0, 0, std::int32_t(width), std::int32_t(height)};
    draw(font, text, &r, format, color);
}

void FontManager::drawTextStrFull(Font* font, const std::string* text, std::uint32_t format,
                                  platform::Color color) {
    if (text)
        drawTextFull(font, text->c_str(), format, color);
}

void FontManager::drawTextOutline(Font* font, const char* text, const Rect* rect, double radius,
                                  int directions, int steps, std::uint32_t format, platform::Color color) {
    if (!font || !text || !rect)
        return;
    const std::vector<Rect> copies = haloRects(*rect, radius, directions, steps);
    // A halo of alpha 0 (a fading text's once it has faded out) shows nothing, yet laying out each
    // of its copies costs what a visible halo costs. Only what that leaves behind is done: the
    // copies are told as drawn, kept halos and the sprite batch's transform are as after drawing.
    const bool unseen = platform::alphaOf(color) == 0 && font->getDeviceFont() && !(format & DT_CALCRECT);
    // Counted once per halo, not per copy, and before the route is chosen, so both routes for
    // unseen halos are included.
    if (unseen && !copies.empty())
        ++unseenHalos;
    if (drawKeptHalo(font, text, *rect, radius, directions, steps, format, color, copies, unseen))
        return;
    // Reached when drawKeptHalo declined, for example without a device or in an open batch that
    // does not blend. The observer calls and the transform are made up for here, as draw is not
    // used.
    if (unseen && !copies.empty()) {
        if (drawObserver)
            for (const Rect& r : copies)
                drawObserver(DrawCall{font->getName(), text, r, format, color});
        if (gpu::SpriteBatch* batch = d3d && d3d->getSprite() ? d3d->getSprite()->getSprite() : nullptr;
            batch && sink)
            batch->setTransform(textTransform);
        layOutUnseen(font, text, format, color, copies);
        return;
    }
    // Each copy goes through draw, which reports it to the observer. A measuring format changes
    // only the local rectangle, so the caller's stays as it was.
    for (Rect r : copies)
        draw(font, text, &r, format, color);
}

// The font must have a device font; the callers make sure of it, because unseen is true only when
// there is one.
void FontManager::layOutUnseen(Font* font, const char* text, std::uint32_t format, platform::Color color,
                               const std::vector<Rect>& copies) {
    if (copies.empty())
        return;
    // A copy is passed because drawText takes a writable rectangle. With a null sink the text is
    // laid out but no glyph is sent anywhere.
    Rect first = copies.front();
    font->getDeviceFont()->drawText(nullptr, text, -1, &first, format, color);
}

void FontManager::drawTextOutlineStr(Font* font, const std::string* text, const Rect* rect, double radius,
                                     int directions, int steps, std::uint32_t format, platform::Color color) {
    if (text)
        drawTextOutline(font, text->c_str(), rect, radius, directions, steps, format, color);
}

void FontManager::drawText(std::string_view font, const char* text, Rect* rect, std::uint32_t format,
                           platform::Color color) {
    // An unknown name turns into a null font here, which draw answers with 0 before the observer
    // is told.
    draw(getFont(font), text, rect, format, color);
}

void FontManager::drawTextStr(std::string_view font, const std::string* text, Rect* rect,
                              std::uint32_t format, platform::Color color) {
    drawTextStr(getFont(font), text, rect, format, color);
}

void FontManager::drawTextAt(std::string_view font, const char* text, Vec2 point, std::uint32_t format,
                             platform::Color color) {
    drawTextAt(getFont(font), text, point, format, color);
}

void FontManager::drawTextStrAt(std::string_view font, const std::string* text, Vec2 point,
                                std::uint32_t format, platform::Color color) {
    drawTextStrAt(getFont(font), text, point, format, color);
}

void FontManager::drawTextFull(std::string_view font, const char* text, std::uint32_t format,
                               platform::Color color) {
    drawTextFull(getFont(font), text, format, color);
}

void FontManager::drawTextStrFull(std::string_view font, const std::string* text, std::uint32_t format,
                                  platform::Color color) {
    drawTextStrFull(getFont(font), text, format, color);
}

void FontManager::drawTextOutline(std::string_view font, const char* text, const Rect* rect, double radius,
                                  int directions, int steps, std::uint32_t format, platform::Color color) {
    drawTextOutline(getFont(font), text, rect, radius, directions, steps, format, color);
}

void FontManager::drawTextOutlineStr(std::string_view font, const std::string* text, const Rect* rect,
                                     double radius, int directions, int steps, std::uint32_t format,
                                     platform::Color color) {
    drawTextOutlineStr(getFont(font), text, rect, radius, directions, steps, format, color);
}

void FontManager::drawTextOutlineAt(std::string_view font, const char* text, Vec2 point, double radius,
                                    int directions, int steps, std::uint32_t format, platform::Color color) {
    // The halo is laid around the whole anchored box, so the same point and format place the text
    // drawn on top of it in its middle.
    const Rect r = anchoredRect(point, format, width, height);
    drawTextOutline(getFont(font), text, &r, radius, directions, steps, format, color);
}

void FontManager::drawTextOutlineStrAt(std::string_view font, const std::string* text, Vec2 point,
                                       double radius, int directions, int steps, std::uint32_t format,
                                       platform::Color color) {
    if (text)
        drawTextOutlineAt(font, text->c_str(), point, radius, directions, steps, format, color);
}
