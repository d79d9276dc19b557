#include "ui/TutorialPainter.h"

#include "core/Engine.h"
#include "gfx/Canvas.h"
#include "gfx/D3D.h"
#include "gfx/FontManager.h"
#include "gfx/MyGlobals.h"
#include "gfx/Sprite.h"
#include "gfx/Textur.h"
#include "ui/GuiElement.h"

void TutorialPainter::drawElement(GuiElement* element) {
    if (element)
        element->draw();
}

namespace {

Sprite* deviceSprite() {
    return D3D::exists() ? D3D::getInstance()->getSprite() : nullptr;
}

FontManager* fonts() {
    return D3D::exists() ? D3D::getInstance()->getFontManager() : nullptr;
}

MyGlobals* globals() {
    return Engine::exists() ? myGlobals() : nullptr;
}

class DevicePainter final : public TutorialPainter {
public:
    void stretchPart(const Textur* part, const platform::Rect& target, platform::Color colour) override {
        if (Sprite* sprite = deviceSprite())
            sprite->drawPartInRect(part, &target, spriteFit::kStretch, spriteFit::kStretch, colour);
    }
    void drawPart(const Textur* part, platform::Vec2 scale, platform::Vec2 centre, double angle,
                  platform::Vec2 position, platform::Color colour) override {
        Sprite* sprite = deviceSprite();
        if (!sprite || !part)
            return;
        const platform::Rect source = part->getRect();
        sprite->draw(part, &source, &scale, &centre, angle, &position, colour);
    }
    void drawFrame(int set, const platform::Rect& a, int corner, platform::Color colour) override {
        MyGlobals* g = globals();
        if (!g)
            return;
        if (set == 3)
            g->drawRect3(a.left, a.top, a.right, a.bottom, corner, colour);
        else
            g->drawRect2(a.left, a.top, a.right, a.bottom, corner, colour);
    }
    void drawText(const std::string& font, const std::string& text, const platform::Rect& area,
                  std::uint32_t format, platform::Color colour) override {
        platform::Rect r = area;
        if (FontManager* f = fonts())
            f->drawText(font, text.c_str(), &r, format, colour);
        else if (Canvas* canvas = activeCanvas())
            canvas->drawText(font, text, area, format, colour);
    }
    platform::Rect measureText(const std::string& font, const std::string& text, const platform::Rect& area,
                               std::uint32_t format) override {
        platform::Rect r = area;
        if (FontManager* f = fonts())
            f->drawText(font, text.c_str(), &r, format | DT_CALCRECT, 0);
        return r;
    }
};

} // namespace

std::unique_ptr<TutorialPainter> makeDevicePainter() {
    return std::make_unique<DevicePainter>();
}
