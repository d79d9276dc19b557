#pragma once
// Rectangles on the screen as the layout checks compare them: an element's rectangle and whether
// two rectangles share a pixel.
#include "platform/base/Types.h"
#include "ui/GuiElement.h"

namespace e2e {

/// The element's rectangle on the screen: its position cut to whole pixels, then its size.
inline platform::Rect rectOf(GuiElement* e) {
    const GuiRect& r = e->getRect();
    return {int(r.x), int(r.y), int(r.x) + r.width, int(r.y) + r.height};
}

/// Whether the two rectangles share a pixel (touching edges do not).
inline bool overlaps(const platform::Rect& a, const platform::Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

} // namespace e2e
