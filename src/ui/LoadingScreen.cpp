/*
 * Draws whole loading frames onto the active canvas, from regions of a single sheet. step stores
 * the caption and calls render, which turns the progress into a ratio; renderRatio takes the ratio
 * from its caller instead. Both check the canvas and open the frame before they call
 * drawBackgroundAndBar, which does neither itself, and both close the frame afterwards.
 */
#include "ui/LoadingScreen.h"

#include "gfx/Canvas.h"

#include <algorithm>

namespace {
constexpr platform::Color kWhite = 0xFFFFFFFFu;
}

LoadingScreen::LoadingScreen(Textur* s, int bgLeft, int bgTop, int bgRight, int bgBottom, int frameLeft,
                             int frameTop, int frameRight, int frameBottom, int fillLeft, int fillTop,
                             int fillRight, int fillBottom, int total, const ScreenRect* c)
    : sheet(s), totalSteps(total), background(bgLeft, bgTop, bgRight, bgBottom),
      barFrame(frameLeft, frameTop, frameRight, frameBottom),
      barFill(fillLeft, fillTop, fillRight, fillBottom) {
    if (c)
        corner = *c;
}

void LoadingScreen::step(int increment, const std::string& text) {
    caption = text;
    render();
    // Added after the drawing: with a total of 4, the first step(1) shows 0/4 and the second 1/4.
    progress += increment;
}

void LoadingScreen::drawBackgroundAndBar(double ratio) {
    Canvas* canvas = activeCanvas();
    const double W = canvas->getWidth();
    const double H = canvas->getHeight();
    const int bw = background.right - background.left;
    const int bh = background.bottom - background.top;
    // The background's stretch also scales the bar, so both keep their proportions to each other.
    // A region of 512 on a canvas 1024 wide gives 2; an empty region gives 1 instead of a division
    // by zero.
    const platform::Vec2 s{bw > 0 ? float(W / bw) : 1.f, bh > 0 ? float(H / bh) : 1.f};
    canvas->drawSprite(sheet, &background, s, {0.f, 0.f}, kWhite);

    const int fw = barFrame.right - barFrame.left;
    const int fh = barFrame.bottom - barFrame.top;
    // Centred across; the top lies 1.2 frame heights above the bottom. With H 768, fh 50 and scale
    // 1 that is 708, which leaves 10 pixels below the bar.
    const platform::Vec2 p{float(int(W / 2) - int(fw / 2) * s.x), float(H - 1.2 * fh * s.y)};
    canvas->drawSprite(sheet, &barFrame, s, p, kWhite);

    // A ratio outside 0 to 1 would cut the fill from beyond the bar's region of the sheet.
    ratio = std::clamp(ratio, 0.0, 1.0);
    // The source is cut, not squeezed: a fill from 0 to 200 at ratio 0.25 ends at 50.
    const platform::Rect fill{barFill.left, barFill.top,
                              int(barFill.left + ratio * (barFill.right - barFill.left)), barFill.bottom};
    if (fill.right > fill.left)
        canvas->drawSprite(sheet, &fill, s, p, kWhite);
}

void LoadingScreen::render() {
    Canvas* canvas = activeCanvas();
    if (!canvas)
        return;
    canvas->beginFrame(kWhite);
    // No total, no progress to show: the bar stays empty rather than dividing by zero.
    drawBackgroundAndBar(totalSteps > 0 ? double(progress) / totalSteps : 0.0);

    const double W = canvas->getWidth();
    const double H = canvas->getHeight();
    if (!caption.empty()) {
        const int bh = background.bottom - background.top;
        // Same vertical scale as the bar's, so the text area starts 10 pixels above the bar's top
        // edge.
        const double sy = bh > 0 ? H / bh : 1.0;
        const double fh = barFrame.bottom - barFrame.top;
        const platform::Rect area{int(0.5 * W - 200), int(H - 1.2 * fh * float(sy) - 10), int(0.5 * W + 200),
                                  int(H)};
        const std::uint32_t format = textFormat::kCenter | textFormat::kVCenter;
        // The outline goes first so that the text lies over it.
        canvas->drawTextOutline("Mini", caption, area, 3.0, 10, 2, format, 0x20FFFFFFu);
        canvas->drawText("Mini", caption, area, format, 0xFF000000u);
    }
    if (!corner.empty())
        canvas->drawSprite(sheet, &corner, {1.f, 1.f}, {float(W - (corner.right - corner.left)), 0.f},
                           0xFF000000u);
    canvas->endFrame();
}

void LoadingScreen::renderRatio(double ratio) {
    Canvas* canvas = activeCanvas();
    if (!canvas)
        return;
    canvas->beginFrame(kWhite);
    drawBackgroundAndBar(ratio);
    canvas->endFrame();
}
