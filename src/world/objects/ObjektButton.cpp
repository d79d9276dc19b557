/*
 * Draws a button and tests the mouse against the rectangle where it was last drawn, so nothing is
 * hit before the first drawAt.
 */
#include "world/objects/ObjektButton.h"

#include "core/InputState.h"
#include "gfx/Canvas.h"
#include "gfx/Textur.h"

float ObjektButton::width() const {
    return normal ? float(normal->getRect().width()) * scaleX : 0.f;
}

float ObjektButton::height() const {
    return normal ? float(normal->getRect().height()) * scaleY : 0.f;
}

bool ObjektButton::isHit(const Mouse* mouse) const {
    if (!mouse || !normal || !placed)
        return false;
    const platform::Vec2 m = mouse->getPosition();
    return x < m.x && m.x < x + width() && y < m.y && m.y < y + height();
}

void ObjektButton::drawAt(float atX, float atY, const Mouse* mouse) {
    x = atX;
    y = atY;
    placed = true;
    // The position and placed must be set before this test, since isHit reads them; without a
    // hover picture the normal face stays.
    Textur* face = hover && isHit(mouse) ? hover : normal;
    Canvas* canvas = activeCanvas();
    if (!canvas || !face)
        return;
    const platform::Rect source = face->getRect();
    canvas->drawSprite(face, &source, {scaleX, scaleY}, {x, y}, 0xFFFFFFFFu);
}
