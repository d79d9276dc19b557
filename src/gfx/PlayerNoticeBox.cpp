/*
 * Lays out and paints the notice: the box follows from the canvas size, the button from the box,
 * and the message area from both.
 */
#include "gfx/PlayerNoticeBox.h"

#include "core/PlayerNotices.h"
#include "gfx/Canvas.h"

namespace playerNoticeBox {

platform::Rect box(int width, int height) {
    return {int(0.2 * width), int(0.3 * height), int(0.8 * width), int(0.7 * height)};
}

platform::Rect okButton(const platform::Rect& b) {
    const double w = b.right - b.left;
    const double h = b.bottom - b.top;
    // On an 800 by 600 canvas the box is (160, 180) to (640, 420) and the button (328, 372) to
    // (472, 396).
    return {int(b.left + 0.35 * w), int(b.top + 0.8 * h), int(b.left + 0.65 * w), int(b.top + 0.9 * h)};
}

void draw() {
    if (!PlayerNotices::exists())
        return;
    PlayerNotices* notices = PlayerNotices::getInstance();
    const std::string* text = notices->current();
    Canvas* canvas = activeCanvas();
    if (!text || !canvas)
        return;
    constexpr platform::Color kWhite = 0xFFFFFFFFu;
    constexpr platform::Color kBlack = 0xFF000000u;
    const std::uint32_t centred = textFormat::kCenter | textFormat::kVCenter;
    const platform::Rect b = box(canvas->getWidth(), canvas->getHeight());
    const platform::Rect ok = okButton(b);
    canvas->drawFrame(b, 20, kWhite, kWhite);
    // Ends 10 pixels above the button so that long wrapped text has its own area.
    const platform::Rect message{b.left + 20, b.top + 20, b.right - 20, ok.top - 10};
    canvas->drawText("Tutorial", *text, message, centred | textFormat::kWordBreak, kBlack);
    canvas->drawFrame(ok, 20, kWhite, kWhite);
    canvas->drawText("Tutorial", "OK", ok, centred, kBlack);
    // Passed on at each draw, because the rectangle moves with the canvas size.
    notices->setOkButton(ok);
}

} // namespace playerNoticeBox
