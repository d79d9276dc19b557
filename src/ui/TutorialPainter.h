#pragma once
// What the tutorial overlay draws with: stretched and turned texture parts, the two nine-part frame
// sets of the global resources, texts by font name and the measuring of a text's box. The device
// painter draws through the Direct3D wrapper's sprite, the global resources and the installed
// canvas; tests install a recording painter so the overlay's layout is checked without a device.
//
// Main thread only.
#include "platform/base/Types.h"

#include <cstdint>
#include <memory>
#include <string>

class GuiElement;
class Textur;

class TutorialPainter {
public:
    virtual ~TutorialPainter() = default;

    /// The part (its own rectangle of its sheet) stretched over target on both axes. A null part
    /// draws nothing.
    virtual void stretchPart(const Textur* part, const platform::Rect& target, platform::Color colour) = 0;
    /// The part scaled about its top-left corner, turned by angle (radians) about centre (scaled
    /// pixels) and placed with its top-left corner at position. A null part draws nothing.
    virtual void drawPart(const Textur* part, platform::Vec2 scale, platform::Vec2 centre, double angle,
                          platform::Vec2 position, platform::Color colour) = 0;
    /// The nine-part frame of set 2 or 3 around area with the given corner size.
    virtual void drawFrame(int set, const platform::Rect& area, int corner, platform::Color colour) = 0;
    /// A text (cp1252) in the named font inside area, placed by the textFormat bits.
    virtual void drawText(const std::string& font, const std::string& text, const platform::Rect& area,
                          std::uint32_t format, platform::Color colour) = 0;
    /// The rectangle the text needs when laid out in area with format: the top-left corner of area
    /// with the text's fitted width and height. Draws nothing.
    virtual platform::Rect measureText(const std::string& font, const std::string& text,
                                       const platform::Rect& area, std::uint32_t format) = 0;
    /// Draws an element again (with its children) through its owner screen.
    virtual void drawElement(GuiElement* element);
};

/// The painter on the installed canvas (activeCanvas): parts as sprites, the global resources'
/// frames and texts measured by the canvas's fonts. Without a canvas it draws nothing and
/// measureText answers area unchanged.
std::unique_ptr<TutorialPainter> makeCanvasPainter();
