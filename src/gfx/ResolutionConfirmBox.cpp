#include "gfx/ResolutionConfirmBox.h"

#include "core/Engine.h"
#include "core/FrameTimer.h"
#include "gfx/MyGlobals.h"

namespace {
bool strictlyInside(const platform::Rect &r, float x, float y) {
    return float(r.left) < x && x < float(r.right) && float(r.top) < y && y < float(r.bottom);
}
} // namespace

ResolutionConfirmBox::ResolutionConfirmBox(int left, int top, int right, int bottom)
    : box{left, top, right, bottom}, globals(Engine::getInstance()->getAPIGlobals()) {
    const double w = right - left;
    const double h = bottom - top;
    no = {int(left + 0.1 * w), int(top + 0.8 * h), int(left + 0.4 * w), int(top + 0.9 * h)};
    yes = {int(left + 0.6 * w), int(top + 0.8 * h), int(left + 0.9 * w), int(top + 0.9 * h)};
}

void ResolutionConfirmBox::draw() {
    if (FrameTimer *timer = Engine::getInstance()->getFrameTimer())
        countdown -= timer->getDelta();
    // The message and the button labels are drawn in the "Tutorial" font once fonts exist.
    if (auto *my = dynamic_cast<MyGlobals *>(globals)) {
        my->drawRect2(box.left, box.top, box.right, box.bottom, 20, 0xFFFFFFFFu);
        my->drawRect2(yes.left, yes.top, yes.right, yes.bottom, 20, 0xFFFFFFFFu);
        my->drawRect2(no.left, no.top, no.right, no.bottom, 20, 0xFFFFFFFFu);
    }
    if (!(countdown > 0.0))
        result = 0;
}

void ResolutionConfirmBox::click(const platform::Vec2 *mouse) {
    if (!mouse)
        return;
    if (strictlyInside(yes, mouse->x, mouse->y))
        result = 1;
    else if (strictlyInside(no, mouse->x, mouse->y))
        result = 0;
}
