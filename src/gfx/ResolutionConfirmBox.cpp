/*
 * Lays out a box with two buttons from its four edges, runs a countdown while it is drawn and
 * stores the answer in result. Time passes only in draw, so a box that is not drawn does not
 * expire. click and the expiry write the same field, and the owner polls it through getResult;
 * nothing here closes the box.
 */
#include "gfx/ResolutionConfirmBox.h"

#include "core/Engine.h"
#include "core/FrameTimer.h"
#include "gfx/Canvas.h"

#include <cstdio>

namespace {
// Points on an edge count as outside.
bool strictlyInside(const platform::Rect& r, float x, float y) {
    return float(r.left) < x && x < float(r.right) && float(r.top) < y && y < float(r.bottom);
}
} // namespace

ResolutionConfirmBox::ResolutionConfirmBox(int left, int top, int right, int bottom)
    : box{left, top, right, bottom}, globals(Engine::getInstance()->getAPIGlobals()) {
    // A box from (100, 100) to (500, 300) has w 400 and h 200, so "No!" spans x 140 to 260 and
    // "Yes!" x 340 to 460, both y 260 to 280.
    const double w = right - left;
    const double h = bottom - top;
    no = {int(left + 0.1 * w), int(top + 0.8 * h), int(left + 0.4 * w), int(top + 0.9 * h)};
    yes = {int(left + 0.6 * w), int(top + 0.8 * h), int(left + 0.9 * w), int(top + 0.9 * h)};
}

void ResolutionConfirmBox::draw() {
    countdown -= hubFrameTime(Engine::getInstance());
    char message[1024] = {};
    // int() cuts the fraction off, so the text shows 0 during the last second before expiry.
    std::snprintf(
        message, sizeof message,
        "You have changed the Resolution! \n\n Klick 'Yes' if you want to keep it.\n\n\n Changes will be "
        "undone in %d seconds.",
        int(countdown));
    if (Canvas* canvas = activeCanvas()) {
        constexpr platform::Color kWhite = 0xFFFFFFFFu;
        constexpr platform::Color kBlack = 0xFF000000u;
        const std::uint32_t centred = textFormat::kCenter | textFormat::kVCenter;
        canvas->drawFrame(box, 20, kWhite, kWhite);
        const platform::Rect text{box.left + 20, box.top + 20, box.right - 20, box.bottom - 20};
        canvas->drawText("Tutorial", message, text, centred | textFormat::kWordBreak, kBlack);
        canvas->drawFrame(yes, 20, kWhite, kWhite);
        canvas->drawText("Tutorial", "Yes!", yes, centred, kBlack);
        canvas->drawFrame(no, 20, kWhite, kWhite);
        canvas->drawText("Tutorial", "No!", no, centred, kBlack);
    }
    // Written as a negation so that a countdown that became NaN also ends the wait.
    if (!(countdown > 0.0))
        result = 0;
}

void ResolutionConfirmBox::click(const platform::Vec2* mouse) {
    if (!mouse)
        return;
    if (strictlyInside(yes, mouse->x, mouse->y))
        result = 1;
    else if (strictlyInside(no, mouse->x, mouse->y))
        result = 0;
}
