#pragma once
// The drawing services that screens, animations, the loading screen and the display-mode box use:
// the back-buffer size, whole-frame begin and present, clearing and colour fills, sprites of a
// Textur (plain, transformed, fitted into rectangles), the nine-part frames of the global
// resources, texts by font name with halos and measuring, polygon outlines, the post-effect frame
// step and the back buffer's pixels. One implementation sits on the Direct3D
// wrapper; tests install a recording one, so layout and drawing are checked without a device.
//
// The current canvas is process-wide (activeCanvas); whoever creates the device installs it and
// removes it before the device goes. Main thread only.
#include "platform/base/Types.h"
#include "platform/gpu/font/TextFormat.h"

#include <cstdint>
#include <string>
#include <vector>

class Poly;
class PostEffectScene;
class Textur;

/// Text placement bits: the device fonts' own, under the names the screens use.
namespace textFormat {
inline constexpr std::uint32_t kCenter = platform::gpu::DT_CENTER;
inline constexpr std::uint32_t kRight = platform::gpu::DT_RIGHT;
inline constexpr std::uint32_t kVCenter = platform::gpu::DT_VCENTER;
inline constexpr std::uint32_t kBottom = platform::gpu::DT_BOTTOM;
inline constexpr std::uint32_t kWordBreak = platform::gpu::DT_WORDBREAK;
} // namespace textFormat

class Canvas {
public:
    virtual ~Canvas() = default;

    /// The back buffer's width and height in pixels.
    virtual int getWidth() const = 0;
    virtual int getHeight() const = 0;

    /// Clears the back buffer (target and depth) to colour, begins the scene and opens the sprite
    /// batch with alpha blending.
    virtual void beginFrame(platform::Color clear) = 0;
    /// Closes the sprite batch, ends the scene and presents the whole back buffer.
    virtual void endFrame() = 0;
    /// Closes the sprite batch and ends the scene without presenting: the back buffer keeps the
    /// frame for readBackBuffer, and the window keeps showing the frame presented last.
    virtual void endFrameUnshown() = 0;
    /// Whether frames can be drawn now (the device exists). Screens skip a frame otherwise.
    virtual bool canDraw() const = 0;
    /// Sets the whole back buffer (target and depth) to colour, over everything drawn before.
    virtual void clear(platform::Color colour) = 0;
    /// Sets the pixels of area to colour (no blending), over everything drawn before.
    virtual void fillRect(const platform::Rect& area, platform::Color colour) = 0;

    /// Draws source (null: the whole picture) of textur scaled about its top-left corner, placed
    /// at position, tinted by colour. A null textur draws nothing.
    virtual void drawSprite(const Textur* textur, const platform::Rect* source, platform::Vec2 scale,
                            platform::Vec2 position, platform::Color colour) = 0;
    /// The nine-part frame of the global resources around area, with the given corner size.
    virtual void drawFrame(const platform::Rect& area, int corner, platform::Color colour,
                           platform::Color lastColour) = 0;
    /// The nine-part frame of the global resources' third set around area.
    virtual void drawFrame3(const platform::Rect& area, int corner, platform::Color colour) = 0;
    /// A text (cp1252) in the named font inside area, placed by the textFormat bits.
    virtual void drawText(const std::string& font, const std::string& text, const platform::Rect& area,
                          std::uint32_t format, platform::Color colour) = 0;
    /// The halo of a text: the text drawn in colour around its place (radius in pixels, the number
    /// of directions and of steps along each).
    virtual void drawTextOutline(const std::string& font, const std::string& text, const platform::Rect& area,
                                 double radius, int directions, int steps, std::uint32_t format,
                                 platform::Color colour) = 0;
    /// The rectangle the text needs when laid out in area with format: area's top-left corner
    /// with the text's fitted width and height (area unchanged when no font can measure). Draws
    /// nothing.
    virtual platform::Rect measureText(const std::string& font, const std::string& text,
                                       const platform::Rect& area, std::uint32_t format) = 0;

    /// Draws source (null: the whole picture) of textur scaled about its top-left corner, rotated
    /// by angle (radians) about rotationCentre (in scaled pixels from the top-left corner), with the
    /// top-left corner moved to position, tinted by colour. A null textur draws nothing.
    virtual void drawSpriteTransformed(const Textur* textur, const platform::Rect* source,
                                       platform::Vec2 scale, platform::Vec2 rotationCentre, double angle,
                                       platform::Vec2 position, platform::Color colour) = 0;
    /// Fits source (null: the whole picture) of textur into target, per axis by the spriteFit
    /// bits of SpriteFit.h (stretch, tile, centre, fit). A null textur draws nothing.
    virtual void drawTexturInRect(const Textur* textur, const platform::Rect* source,
                                  const platform::Rect& target, unsigned char horizontal,
                                  unsigned char vertical, platform::Color colour) = 0;
    /// The glowing outline of a polygon (Poly::draw with alpha, width and colour), drawn between
    /// sprite batches: it lies over everything drawn before and under everything drawn after.
    virtual void drawPolyOutline(Poly& poly, double alpha, int width, platform::Color colour) = 0;
    /// One frame's scene through the post-effect chain of the global resources. When the chain
    /// holds effects, scene.drawScene() is drawn into the chain's original image (with a sprite
    /// batch of its own) and the chain's result lands in the back buffer; otherwise the scene is
    /// drawn straight into the back buffer. Call between beginFrame and endFrame; the scene draws
    /// through this canvas and never begins, ends or presents.
    virtual void drawThroughPostEffects(PostEffectScene& scene) = 0;
    /// The back buffer's pixels (ARGB, rows top to bottom, width * height values) as drawn so far.
    /// False when there is no back buffer to read.
    virtual bool readBackBuffer(std::vector<std::uint32_t>& pixels, int& width, int& height) = 0;
    /// Writes the back buffer as drawn so far to a PNG file (a game path, replaced atomically; the
    /// back buffer's formats carry no alpha, so neither does the picture). False when there is no
    /// back buffer or the file cannot be written.
    virtual bool saveBackBuffer(const std::string& path) = 0;
};

/// The installed canvas, or null.
Canvas* activeCanvas();
/// Installs a canvas (the caller keeps ownership; null uninstalls).
void setActiveCanvas(Canvas* canvas);

/// The back-buffer size of the installed canvas, or the design size 1024 x 768 without one.
int canvasWidth();
int canvasHeight();
