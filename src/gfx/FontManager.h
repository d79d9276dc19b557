#pragma once
// The named fonts and text drawing of the Direct3D wrapper.
//
// The manager is built from the fonts tree ("Fonts\fonts.fnt"): "Ressources" names font files that
// are installed into the process from the resource archive, "Fonts" defines one named font per
// child (face, design size, italic, weight). A font's pixel height follows the back-buffer width
// (w / 1280 of the design size below a width of 1440, the design size from 1440 on), so the wrapper
// rebuilds the manager after every display-mode change.
//
// Texts are cp1252, drawn in back-buffer pixels through the wrapper's sprite batch with an identity
// transform, in submission order. Every draw by name looks the font up at the call; an unknown
// name draws nothing. The outline operations draw only a halo of shifted copies; callers then draw
// the text itself on top. Main thread only.
//
// Sections: records | manager | drawing by name | drawing with a record | what tests read.
#include "platform/base/Types.h"
#include "platform/gpu/font/DeviceFont.h"
#include "platform/gpu/font/TextFormat.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class D3D;
class GobArchive;
class Node;
class GlyphSpriteSink;
class TextHaloCache;

using platform::gpu::DT_BOTTOM;
using platform::gpu::DT_CALCRECT;
using platform::gpu::DT_CENTER;
using platform::gpu::DT_RIGHT;
using platform::gpu::DT_VCENTER;
using platform::gpu::DT_WORDBREAK;

// ---- records -------------------------------------------------------------------------------------

/// The description of one named font: the creation values of a device font, here with the game's
/// defaults (face "Arial", 26 pixels high, weight 400, quality 5: smoothed glyphs), then the lookup
/// name.
struct FontDesc : platform::gpu::FontParams {
    FontDesc();
    /// The values in the order the game names them.
    FontDesc(std::string faceName, std::int32_t height, std::uint32_t width, bool italic,
             std::uint32_t weight, std::uint32_t charSet, std::uint32_t pitchAndFamily,
             std::uint32_t outputPrecision, std::uint32_t quality, std::uint32_t mipLevels);

    static constexpr std::uint32_t kBoldWeight = 900;

    std::string name;
};

/// One named font: its device font (null when it could not be created) and a copy of its
/// description, the requested face kept even when another face stood in.
class Font {
public:
    /// Creates the device font at the height scaled for backBufferWidth; a failure is retried
    /// once with the face "Arial".
    Font(const FontDesc& desc, std::uint32_t backBufferWidth);
    /// A font around a device font made elsewhere (a fixed-metric font, say).
    Font(const FontDesc& desc, std::unique_ptr<platform::gpu::DeviceFont> deviceFont);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    /// The pixel height of a design height at a back-buffer width: width / 1280 of it (truncated)
    /// below a width of 1440, the design height from 1440 on.
    static std::int32_t scaledHeight(std::int32_t designHeight, std::uint32_t backBufferWidth);

    void onLostDevice();
    void onResetDevice();

    platform::gpu::DeviceFont* getDeviceFont() const { return deviceFont.get(); }
    const FontDesc& getDesc() const { return desc; }
    const std::string& getName() const { return name; }

private:
    std::unique_ptr<platform::gpu::DeviceFont> deviceFont;
    FontDesc desc;
    std::string name;
};

/// One font file installed into the process from the archive. Destroying it removes the fonts it
/// installed (fonts already made from them keep working).
class FontFile {
public:
    /// Installs the archive member file; nothing is installed when the archive is null or has no
    /// such member, or the bytes hold no font. Each installation is followed by a 500 ms pause.
    FontFile(std::string name, const std::string& file, GobArchive* archive);
    ~FontFile();
    FontFile(const FontFile&) = delete;
    FontFile& operator=(const FontFile&) = delete;

    const std::string& getName() const { return name; }
    /// 0 when nothing was installed.
    std::uintptr_t getHandle() const { return handle; }
    std::uint32_t getFontCount() const { return fontCount; }

    static constexpr std::uint32_t kInstallPauseMillis = 500;

private:
    std::string name;
    std::uintptr_t handle = 0;
    std::uint32_t fontCount = 0;
};

// ---- manager -------------------------------------------------------------------------------------

class FontManager {
public:
    /// What one device-font draw was asked to do (for tests and diagnostics).
    struct DrawCall {
        std::string font;
        std::string text;
        platform::Rect rect;
        std::uint32_t format = 0;
        platform::Color color = 0;
    };

    /// A manager without fonts, drawing into the Direct3D wrapper (when it exists).
    FontManager();
    /// Installs the font files of the tree's "Ressources" from archive (null: none installed),
    /// then creates the fonts of its "Fonts" at the wrapper's back-buffer width. A null tree gives
    /// a manager without fonts. The tree is only read.
    FontManager(const Node* tree, GobArchive* archive);
    ~FontManager();
    FontManager(const FontManager&) = delete;
    FontManager& operator=(const FontManager&) = delete;

    /// Destroys every font, font file and description.
    void release();
    /// Device-loss notifications for every font, last to first.
    void onLostDevice();
    void onResetDevice();

    /// The first font of that exact name, or null.
    Font* getFont(std::string_view name) const;
    /// Appends the font unless one of its name is listed already (the first definition wins).
    /// True when it was added; a refused font is destroyed.
    bool offerFont(std::unique_ptr<Font> font);
    /// Appends the file unless one of its name is listed already (the first entry wins).
    bool offerFontFile(std::unique_ptr<FontFile> file);

    /// The back-buffer size used for font heights and anchored rectangles; taken from the
    /// wrapper at construction.
    std::uint32_t getWidth() const { return width; }
    std::uint32_t getHeight() const { return height; }

    // ---- drawing by name
    /// Draws text (zero-terminated) into rect; with DT_CALCRECT the measured rectangle is written
    /// back into rect and nothing is drawn.
    void drawText(std::string_view font, const char* text, platform::Rect* rect, std::uint32_t format,
                  platform::Color color);
    /// As drawText; a null string draws nothing.
    void drawTextStr(std::string_view font, const std::string* text, platform::Rect* rect,
                     std::uint32_t format, platform::Color color);
    /// Draws text in a back-buffer-sized box anchored at the point (anchoredRect).
    void drawTextAt(std::string_view font, const char* text, platform::Vec2 point, std::uint32_t format,
                    platform::Color color);
    void drawTextStrAt(std::string_view font, const std::string* text, platform::Vec2 point,
                       std::uint32_t format, platform::Color color);
    /// Draws text into the whole back buffer.
    void drawTextFull(std::string_view font, const char* text, std::uint32_t format, platform::Color color);
    void drawTextStrFull(std::string_view font, const std::string* text, std::uint32_t format,
                         platform::Color color);
    /// Draws the halo of text around rect (haloRects): copies in colour, the farthest first. The
    /// copies are combined into one picture that is kept while the text, font, rectangle, format,
    /// colour and halo stay the same from one draw to the next (TextHaloCache); each copy still
    /// reaches the draw observer.
    void drawTextOutline(std::string_view font, const char* text, const platform::Rect* rect, double radius,
                         int directions, int steps, std::uint32_t format, platform::Color color);
    void drawTextOutlineStr(std::string_view font, const std::string* text, const platform::Rect* rect,
                            double radius, int directions, int steps, std::uint32_t format,
                            platform::Color color);
    void drawTextOutlineAt(std::string_view font, const char* text, platform::Vec2 point, double radius,
                           int directions, int steps, std::uint32_t format, platform::Color color);
    void drawTextOutlineStrAt(std::string_view font, const std::string* text, platform::Vec2 point,
                              double radius, int directions, int steps, std::uint32_t format,
                              platform::Color color);

    // ---- drawing with a record (no lookup; a null font draws nothing)
    /// Returns the height of the text as the device font reports it (0 when nothing was drawn).
    std::int32_t drawText(Font* font, const char* text, platform::Rect* rect, std::uint32_t format,
                          platform::Color color);
    void drawTextStr(Font* font, const std::string* text, platform::Rect* rect, std::uint32_t format,
                     platform::Color color);
    void drawTextAt(Font* font, const char* text, platform::Vec2 point, std::uint32_t format,
                    platform::Color color);
    void drawTextStrAt(Font* font, const std::string* text, platform::Vec2 point, std::uint32_t format,
                       platform::Color color);
    void drawTextFull(Font* font, const char* text, std::uint32_t format, platform::Color color);
    void drawTextStrFull(Font* font, const std::string* text, std::uint32_t format, platform::Color color);
    void drawTextOutline(Font* font, const char* text, const platform::Rect* rect, double radius,
                         int directions, int steps, std::uint32_t format, platform::Color color);
    void drawTextOutlineStr(Font* font, const std::string* text, const platform::Rect* rect, double radius,
                            int directions, int steps, std::uint32_t format, platform::Color color);

    // ---- placement rules
    /// The box of the anchored draws for a point on a width x height back buffer: with DT_CENTER a
    /// screen-wide box centred on x, with DT_RIGHT one ending at x, else one starting at x and
    /// ending at the right edge; with DT_VCENTER a screen-high box centred on y, else one starting
    /// at y.
    static platform::Rect anchoredRect(platform::Vec2 point, std::uint32_t format, std::uint32_t width,
                                       std::uint32_t height);
    /// The rectangles of a halo in drawing order: min(directions, 10) directions at equal angles
    /// from straight down, steps + 1 copies each, the farthest (radius) first.
    static std::vector<platform::Rect> haloRects(const platform::Rect& rect, double radius, int directions,
                                                 int steps);

    // ---- what tests read
    const std::vector<std::unique_ptr<Font>>& getFonts() const { return fonts; }
    const std::vector<std::unique_ptr<FontDesc>>& getDescriptions() const { return descriptions; }
    const std::vector<std::unique_ptr<FontFile>>& getFontFiles() const { return fontFiles; }
    const TextHaloCache* getHaloCache() const { return halos.get(); }
    /// How many halos of alpha 0 every font manager has drawn without laying out their copies, since
    /// the program started (for tests and diagnostics).
    static std::uint64_t unseenHalosDrawn() { return unseenHalos; }
    /// Called with every device-font draw before it is made.
    void setDrawObserver(std::function<void(const DrawCall&)> observer) {
        drawObserver = std::move(observer);
    }

private:
    void loadFontFiles(const Node* resources, GobArchive* archive);
    void loadFonts(const Node* fontsNode);
    /// The one place that hands a text to a device font.
    std::int32_t draw(Font* font, const char* text, platform::Rect* rect, std::uint32_t format,
                      platform::Color color);
    /// Draws a halo through the kept pictures; false when there is no device to draw it with.
    /// An unseen halo (colour of alpha 0) draws no glyph: its copies are not laid out one by one.
    bool drawKeptHalo(Font* font, const char* text, const platform::Rect& rect, double radius, int directions,
                      int steps, std::uint32_t format, platform::Color color,
                      const std::vector<platform::Rect>& copies, bool unseen);
    /// What laying out every copy of a halo that draws no glyph leaves behind: the glyphs of the
    /// text loaded (they are the same for every copy, so laying it out once does it).
    static void layOutUnseen(Font* font, const char* text, std::uint32_t format, platform::Color color,
                             const std::vector<platform::Rect>& copies);

    D3D* d3d = nullptr;
    std::uint32_t width = 1024;
    std::uint32_t height = 768;
    platform::Matrix textTransform;
    static inline std::uint64_t unseenHalos = 0;
    std::vector<std::unique_ptr<Font>> fonts;
    std::vector<std::unique_ptr<FontDesc>> descriptions;
    std::vector<std::unique_ptr<FontFile>> fontFiles;
    std::unique_ptr<GlyphSpriteSink> sink;
    /// The halos drawn, each kept as one picture (null without a device).
    std::unique_ptr<TextHaloCache> halos;
    std::function<void(const DrawCall&)> drawObserver;
};
