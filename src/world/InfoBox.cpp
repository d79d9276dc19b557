#include "world/InfoBox.h"

#include "core/DInput.h"
#include "core/Engine.h"
#include "core/FrameTimer.h"
#include "core/InputState.h"
#include "gfx/Animation.h"
#include "gfx/Canvas.h"
#include "world/TextMeasure.h"

#include <algorithm>

namespace {

platform::Vec2 mousePosition(Engine* engine) {
    DInput* input = engine ? engine->getDInput() : nullptr;
    return input ? input->getMouse()->getPosition() : platform::Vec2{};
}

double frameTime(Engine* engine) {
    FrameTimer* t = engine ? engine->getFrameTimer() : nullptr;
    return t ? t->getDelta() : 0.0;
}

platform::Color withAlpha(platform::Color rgb, int a) {
    return (platform::Color(std::clamp(a, 0, 255)) << 24) | (rgb & 0x00FFFFFFu);
}

} // namespace

// ---- info box -----------------------------------------------------------------------------------

InfoBox::InfoBox(const Animation* iconSource, std::string titleText, std::string bodyText)
    : engine(Engine::getInstance()), text(std::move(bodyText)), title(std::move(titleText)),
      icon(iconSource ? iconSource->clone() : nullptr) {
    const platform::Vec2 m = mousePosition(engine);
    mouseX = m.x;
    mouseY = m.y;
    const float w = float(canvasWidth());
    const float h = float(canvasHeight());
    x = m.x + 50.f;
    y = m.y;
    if (x + width >= w) {
        x = m.x - width;
        y = m.y + 50.f;
    }
    if (y + height >= h - 80.f)
        y = h - 180.f;
    box = platform::Rect{int(x), int(y), int(x + width), int(y + height)};
    constexpr std::uint32_t kMeasure = 0x15; // word breaks, centred both ways
    platform::Rect titleRect{box.left, box.top, box.left + 250, box.bottom};
    platform::Rect textRect = titleRect;
    measureText("Normal", title, titleRect, kMeasure);
    measureText("Mini", text, textRect, kMeasure);
    box.right = std::max({box.right, titleRect.right, textRect.right}) + 100;
    box.bottom = std::max(titleRect.bottom, textRect.bottom) + 20;
}

InfoBox::~InfoBox() = default;

void InfoBox::draw() {
    Canvas* canvas = activeCanvas();
    if (!canvas)
        return;
    const platform::Rect frame{box.left - 10, box.top - 10, box.right + 10, box.bottom + 20 + 10};
    // White at half opacity: the farm shows through the box.
    canvas->drawFrame(frame, 20, 0x7FFFFFFFu, 0x7FFFFFFFu);
    // Without a picture the texts start where the picture would have begun.
    double iconWidth = 0.0;
    const AnimFrame* f = icon ? icon->getCurrentFrame() : nullptr;
    if (f && f->rect.width() > 0 && f->rect.height() > 0) {
        const double w = f->rect.width();
        const double h = f->rect.height();
        const double s = 80.0 / w < 60.0 / h ? 80.0 / w : 60.0 / h;
        const float px = float(box.left + 10);
        const float py = float(box.top + (box.bottom - box.top) / 2) - float(h * s / 2.0);
        canvas->drawSprite(f->texture, &f->rect, {float(s), float(s)}, {px, py}, 0xFFFFFFFFu);
        iconWidth = w * s;
    }
    const platform::Rect r{int(box.left + iconWidth + 20), box.top + 20, box.right, box.bottom};
    canvas->drawText("Normal", title, r, 0x11, 0xFF000000u);
    canvas->drawText("Mini", text, r, 0x19, 0xFF000000u);
}

// ---- floating texts -----------------------------------------------------------------------------

FloatingText::FloatingText(std::string t) : text(std::move(t)), engine(Engine::getInstance()) {
    const platform::Vec2 m = mousePosition(engine);
    x = m.x;
    y = m.y;
    platform::Rect r{int(x - 250.f), int(y - 50.f), int(x + 250.f), int(y)};
    measureText("Buttons", text, r, 0x05);
    const int w = canvasWidth();
    if (r.right > w)
        x -= float(r.right - w);
    else if (r.left < 0)
        x += float(-r.left);
}

FloatingText::FloatingText(std::string t, int px, int py)
    : x(float(px)), y(float(py)), text(std::move(t)), engine(Engine::getInstance()) {}

void FloatingText::update() {
    const double dt = frameTime(engine);
    wait -= dt;
    if (wait < 0.0) {
        y = float(y - (255.0 - alpha) * dt);
        alpha = std::clamp(float(alpha - 255.0 * dt), 0.f, 255.f);
    }
    Canvas* canvas = activeCanvas();
    if (!canvas)
        return;
    const platform::Rect r{int(x - 250.f), int(y - 50.f), int(x + 250.f), int(y)};
    canvas->drawTextOutline("Buttons", text, r, 4.0, 20, 3, 5, withAlpha(0xFFFFFF, int(alpha * 0.25f)));
    canvas->drawText("Buttons", text, r, 5, withAlpha(0x000000, int(alpha)));
}
