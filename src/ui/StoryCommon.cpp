/*
 * Gives the story screens their canvas size, archive, texture sizes and log channel by passing
 * each request on to the graphics and logging code. applyAlign holds the real logic: it walks a
 * node's tokens and works out a scale for each axis. Nothing here keeps state between calls.
 */
#include "ui/StoryCommon.h"

#include "core/Logger.h"
#include "core/Node.h"
#include "gfx/Canvas.h"
#include "gfx/ResourceArchive.h"
#include "gfx/Textur.h"

#include <string>

namespace story {

ScreenSize screenSize() {
    return {float(canvasWidth()), float(canvasHeight())};
}

GobArchive* archive() {
    return resourceArchive();
}

platform::Vec2 partSize(const Textur* texture) {
    if (!texture)
        return {};
    const platform::Rect r = texture->getRect();
    return {float(r.right - r.left), float(r.bottom - r.top)};
}

void logGame(std::string_view method, std::string_view text) {
    logMethod(8, 0, method, text);
}

void applyAlign(const Node* node, float width, float height, ScreenSize screen, platform::Vec2& scale) {
    if (!node)
        return;
    // The factors start at 1, not at the incoming scale, and overwrite it at the end. A node
    // without a matching token therefore resets scale to 1, while a null node leaves it alone.
    float sx = 1.f;
    float sy = 1.f;
    const int count = node->getValueCount();
    for (int i = 0; i < count; ++i) {
        const std::string& token = node->getValue(i)->getString();
        if (token == "STRETCH_X") {
            if (width > 0.f)
                sx = screen.w / width;
        } else if (token == "STRETCH_Y") {
            if (height > 0.f)
                sy = screen.h / height;
        } else if (token == "SCALE_X") {
            // Copies the factor reached so far, so order matters: on a screen 768 high with a
            // height of 384, STRETCH_Y then SCALE_X gives 2 for both, the reverse order leaves sx
            // at 1.
            sx = sy;
        } else if (token == "SCALE_Y") {
            sy = sx;
        } else if (token == "SCALE_X_FROM" || token == "SCALE_Y_FROM") {
            // The value behind is a divisor; it is examined as a token afterwards as well and
            // matches nothing.
            const float divisor = i + 1 < count ? node->getValue(i + 1)->toFloat() : 0.f;
            // The divisor takes the place of the image's size: 1024 / 2048 gives 0.5.
            if (divisor != 0.f) {
                if (token == "SCALE_X_FROM")
                    sx = screen.w / divisor;
                else
                    sy = screen.h / divisor;
            }
        }
    }
    scale = {sx, sy};
}

} // namespace story
