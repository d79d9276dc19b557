/*
 * Carries out the tutorial's drawing and text measuring on whichever canvas is active at the
 * moment of each call, keeping no canvas of its own and drawing nothing while there is none.
 */
#include "ui/TutorialPainter.h"

#include "gfx/Canvas.h"
#include "gfx/SpriteFit.h"
#include "gfx/Textur.h"
#include "ui/GuiElement.h"

void TutorialPainter::drawElement(GuiElement* element) {
    // A step whose target is gone passes null here, so callers need not check findTarget first.
    if (element)
        element->draw();
}

namespace {

class CanvasPainter final : public TutorialPainter {
public:
    void stretchPart(const Textur* part, const platform::Rect& target, platform::Color colour) override {
        Canvas* canvas = activeCanvas();
        if (!canvas || !part)
            return;
        // The part's own rectangle is the source, so just that piece of the texture is stretched
        // over the target.
        const platform::Rect source = part->getRect();
        canvas->drawTexturInRect(part, &source, target, spriteFit::kStretch, spriteFit::kStretch, colour);
    }
    void drawPart(const Textur* part, platform::Vec2 scale, platform::Vec2 centre, double angle,
                  platform::Vec2 position, platform::Color colour) override {
        Canvas* canvas = activeCanvas();
        if (!canvas || !part)
            return;
        const platform::Rect source = part->getRect();
        canvas->drawSpriteTransformed(part, &source, scale, centre, angle, position, colour);
    }
    void drawFrame(int set, const platform::Rect& a, int corner, platform::Color colour) override {
        Canvas* canvas = activeCanvas();
        if (!canvas)
            return;
        // Set 3 has its own canvas call; any other number, such as the 2 used for text steps, gets
        // the ordinary frame.
        if (set == 3)
            canvas->drawFrame3(a, corner, colour);
        else
            canvas->drawFrame(a, corner, colour, colour);
    }
    void drawText(const std::string& font, const std::string& text, const platform::Rect& area,
                  std::uint32_t format, platform::Color colour) override {
        if (Canvas* canvas = activeCanvas())
            canvas->drawText(font, text, area, format, colour);
    }
    platform::Rect measureText(const std::string& font, const std::string& text, const platform::Rect& area,
                               std::uint32_t format) override {
        Canvas* canvas = activeCanvas();
        // Without a canvas the area comes back unchanged, so setupStep still gets a size to build
        // its text box from.
        return canvas ? canvas->measureText(font, text, area, format) : area;
    }
};

} // namespace

std::unique_ptr<TutorialPainter> makeCanvasPainter() {
    return std::make_unique<CanvasPainter>();
}
