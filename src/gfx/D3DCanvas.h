#pragma once
// The canvas on the Direct3D wrapper: the back-buffer size of the current mode (1024 x 768
// without the wrapper), frames begun on its device with the wrapper's Sprite batch open and
// presented by D3D::endScene, sprites through that Sprite, the nine-part frames of
// MyGlobals::drawRect2 and drawRect3, texts, halos and their measuring through its FontManager,
// and the scene through the post-effect chain of the global resources. Clears, fills, polygon
// outlines and the reading and saving of the back buffer close the open batch first, so the
// sprites drawn before them reach the device first. Also the image source that animation stores
// use once the device exists: each store loads through a texture cache of its own.
//
// installDeviceServices() installs both; uninstallDeviceServices() removes them. The wrapper
// calls them once its device, sprite and fonts are made, and first thing when it releases
// them. Main thread only.
#include "gfx/Canvas.h"

class D3DCanvas final : public Canvas {
public:
    int getWidth() const override;
    int getHeight() const override;
    void beginFrame(platform::Color clear) override;
    void endFrame() override;
    void endFrameUnshown() override;
    bool canDraw() const override;
    void clear(platform::Color colour) override;
    void fillRect(const platform::Rect& area, platform::Color colour) override;
    void drawSprite(const Textur* textur, const platform::Rect* source, platform::Vec2 scale,
                    platform::Vec2 position, platform::Color colour) override;
    void drawFrame(const platform::Rect& area, int corner, platform::Color colour,
                   platform::Color lastColour) override;
    void drawFrame3(const platform::Rect& area, int corner, platform::Color colour) override;
    void drawText(const std::string& font, const std::string& text, const platform::Rect& area,
                  std::uint32_t format, platform::Color colour) override;
    void drawTextOutline(const std::string& font, const std::string& text, const platform::Rect& area,
                         double radius, int directions, int steps, std::uint32_t format,
                         platform::Color colour) override;
    platform::Rect measureText(const std::string& font, const std::string& text, const platform::Rect& area,
                               std::uint32_t format) override;
    void drawSpriteTransformed(const Textur* textur, const platform::Rect* source, platform::Vec2 scale,
                               platform::Vec2 rotationCentre, double angle, platform::Vec2 position,
                               platform::Color colour) override;
    void drawTexturInRect(const Textur* textur, const platform::Rect* source, const platform::Rect& target,
                          unsigned char horizontal, unsigned char vertical, platform::Color colour) override;
    void drawPolyOutline(Poly& poly, double alpha, int width, platform::Color colour) override;
    void drawThroughPostEffects(PostEffectScene& scene) override;
    bool readBackBuffer(std::vector<std::uint32_t>& pixels, int& width, int& height) override;
    bool saveBackBuffer(const std::string& path) override;
};

/// Installs the wrapper's canvas and the texture-cache image source of animation stores
/// (idempotent).
void installDeviceServices();
void uninstallDeviceServices();
