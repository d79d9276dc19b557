/*
 * Measures text by running the ordinary font drawing call with a calculate-only flag added, so the
 * rectangle is resized and no pixel is drawn.
 */
#include "world/TextMeasure.h"

#include "gfx/D3D.h"
#include "gfx/FontManager.h"

namespace {
constexpr std::uint32_t kCalcRect = 0x400;
} // namespace

void measureText(const std::string& font, const std::string& text, platform::Rect& rect,
                 std::uint32_t format) {
    FontManager* fonts = D3D::getInstance()->getFontManager();
    if (!fonts || !fonts->getFont(font))
        return;
    fonts->drawText(font, text.c_str(), &rect, format | kCalcRect, 0xFF000000u);
}
