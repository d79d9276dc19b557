#pragma once
// Drawing helpers of the game screen over the installed canvas: texts, halos, sprites, pictures
// fitted into rectangles and frames, each doing nothing without a canvas or a picture. Texts are
// measured by the canvas itself (Canvas::measureText).
#include "platform/base/Types.h"

#include <cstdint>
#include <string>

class Textur;

namespace gameDraw {

void text(const std::string& font, const std::string& text, const platform::Rect& area, std::uint32_t format,
          platform::Color colour);
void halo(const std::string& font, const std::string& text, const platform::Rect& area, double radius,
          int directions, int steps, std::uint32_t format, platform::Color colour);
/// The text placed around a point by the centring bits of format (a back-buffer-sized box).
void textAt(const std::string& font, const std::string& text, platform::Vec2 point, std::uint32_t format,
            platform::Color colour);
void sprite(const Textur* t, const platform::Rect* source, platform::Vec2 scale, platform::Vec2 position,
            platform::Color colour);
/// source null: the picture's own rectangle. Stretched on both axes unless fit says otherwise.
void inRect(const Textur* t, const platform::Rect* source, const platform::Rect& target,
            platform::Color colour, unsigned char fit = 1);
void frame(const platform::Rect& area, int corner, platform::Color colour, platform::Color last);
/// ARGB from an alpha (0-255, clamped) and a 24-bit colour.
inline platform::Color argb(int alpha, std::uint32_t rgb) {
    alpha = alpha < 0 ? 0 : alpha > 255 ? 255 : alpha;
    return (std::uint32_t(alpha) << 24) | (rgb & 0xFFFFFFu);
}

} // namespace gameDraw
