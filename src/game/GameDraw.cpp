/*
 * Passes texts, sprites, fitted pictures and frames to whichever canvas is active at the moment of
 * the call. Nothing is kept between calls. textAt only works out a box and hands it to text, which
 * checks for the canvas and for empty text.
 */
#include "game/GameDraw.h"

#include "gfx/Canvas.h"
#include "gfx/Textur.h"

namespace gameDraw {

void text(const std::string& font, const std::string& t, const platform::Rect& area, std::uint32_t format,
          platform::Color colour) {
    if (Canvas* c = activeCanvas(); c && !t.empty())
        c->drawText(font, t, area, format, colour);
}

void halo(const std::string& font, const std::string& t, const platform::Rect& area, double radius,
          int directions, int steps, std::uint32_t format, platform::Color colour) {
    if (Canvas* c = activeCanvas(); c && !t.empty())
        c->drawTextOutline(font, t, area, radius, directions, steps, format, colour);
}

void textAt(const std::string& font, const std::string& t, platform::Vec2 p, std::uint32_t format,
            platform::Color colour) {
    const int w = canvasWidth();
    const int h = canvasHeight();
    // The point is the box's left, centre or right edge by the bits, and likewise vertically.
    int left = int(p.x);
    // The box is as wide as the canvas, so with a width of 1024 and x = 500, centring gives left =
    // -12 and right = 1012, whose middle is 500 again. If both bits are set, centring wins.
    if (format & textFormat::kCenter)
        left = int(p.x) - w / 2;
    else if (format & textFormat::kRight)
        left = int(p.x) - w;
    int top = int(p.y);
    if (format & textFormat::kVCenter)
        top = int(p.y) - h / 2;
    text(font, t, {left, top, left + w, top + h}, format, colour);
}

void sprite(const Textur* t, const platform::Rect* source, platform::Vec2 scale, platform::Vec2 position,
            platform::Color colour) {
    if (Canvas* c = activeCanvas(); c && t)
        c->drawSprite(t, source, scale, position, colour);
}

void inRect(const Textur* t, const platform::Rect* source, const platform::Rect& target,
            platform::Color colour, unsigned char fit) {
    if (Canvas* c = activeCanvas(); c && t) {
        // A named copy, because the canvas takes the rectangle by address.
        const platform::Rect own = t->getRect();
        c->drawTexturInRect(t, source ? source : &own, target, fit, fit, colour);
    }
}

void frame(const platform::Rect& area, int corner, platform::Color colour, platform::Color last) {
    if (Canvas* c = activeCanvas())
        c->drawFrame(area, corner, colour, last);
}

} // namespace gameDraw
