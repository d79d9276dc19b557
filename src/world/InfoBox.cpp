#include "world/InfoBox.h"

#include "core/DInput.h"
#include "core/Engine.h"
#include "core/FrameTimer.h"
#include "core/InputState.h"
#include "gfx/Animation.h"
#include "gfx/Canvas.h"

#include <algorithm>

namespace {

platform::Vec2 mousePosition(Engine* engine) {
    DInput* input = engine ? engine->getDInput() : nullptr;
    return input ? input->getMouse()->getPosition() : platform::Vec2{};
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
    if (Canvas* canvas = activeCanvas()) {
        titleRect = canvas->measureText("Normal", title, titleRect, kMeasure);
        textRect = canvas->measureText("Mini", text, textRect, kMeasure);
    }
    box.right = std::max({box.right, titleRect.right, textRect.right}) + 100;
    box.bottom = std::max(titleRect.bottom, textRect.bottom) + 20;
    keepOnScreen(int(w), int(h));
}

void InfoBox::keepOnScreen(int screenWidth, int screenHeight) {
    // The texts decide the box's final size, and the larger fonts of a wide screen wrap into more
    // lines: the frame drawn around the box (10 pixels each side, 20 more below) is moved back
    // inside the screen, the right and bottom edges first, so its top left corner stays visible
    // on a screen too small for it.
    const int right = box.right + 10;
    const int bottom = box.bottom + 20 + 10;
    int dx = std::min(0, screenWidth - right);
    int dy = std::min(0, screenHeight - bottom);
    dx = std::max(dx, 10 - box.left);
    dy = std::max(dy, 10 - box.top);
    box.left += dx;
    box.right += dx;
    box.top += dy;
    box.bottom += dy;
}

void InfoBox::keepClearOf(const std::vector<platform::Rect>& areas) {
    // The box's place rule keeps its nominal 100 pixels above the bottom band, but the measured
    // texts and the frame's margins (10 above, 30 below) can reach into the panels there, whose
    // height grows with the screen. Each lift can bring the frame onto a higher panel, so the
    // areas are looked at again until none is met.
    const int half = canvasHeight() / 2;
    for (std::size_t pass = 0; pass <= areas.size(); ++pass) {
        const platform::Rect frame{box.left - 10, box.top - 10, box.right + 10, box.bottom + 30};
        int lift = 0;
        for (const platform::Rect& a : areas)
            if (a.top >= half && a.left < frame.right && frame.left < a.right && a.top < frame.bottom &&
                frame.top < a.bottom)
                lift = std::max(lift, frame.bottom - a.top);
        // The frame's top stays on screen: a box taller than the room above the panels keeps its
        // top left corner visible, as on a screen too small for it.
        lift = std::min(lift, frame.top);
        if (lift <= 0)
            return;
        box.top -= lift;
        box.bottom -= lift;
        y -= float(lift);
    }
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
    if (Canvas* canvas = activeCanvas())
        r = canvas->measureText("Buttons", text, r, 0x05);
    const int w = canvasWidth();
    if (r.right > w)
        x -= float(r.right - w);
    else if (r.left < 0)
        x += float(-r.left);
}

FloatingText::FloatingText(std::string t, int px, int py)
    : x(float(px)), y(float(py)), text(std::move(t)), engine(Engine::getInstance()) {}

void FloatingText::update() {
    const double dt = hubFrameTime(engine);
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
