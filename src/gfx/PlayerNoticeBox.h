#pragma once
// The box that shows the oldest notice to the player (core/PlayerNotices.h) in the style of the
// display-mode confirmation: a nine-part frame in the middle of the back buffer, the message in
// the font "Tutorial", and an "OK" button that dismisses it. Drawn by the front end on top of
// every screen, below the cursor. Main thread only.
#include "platform/base/Types.h"

namespace playerNoticeBox {

/// The box on a back buffer of that size: (0.2, 0.3) to (0.8, 0.7) of it, truncated.
platform::Rect box(int width, int height);
/// Its "OK" button: (0.35, 0.8) to (0.65, 0.9) of the box, truncated.
platform::Rect okButton(const platform::Rect& box);

/// Draws the current notice, when there is one, onto the active canvas and tells the notices
/// where its "OK" button is. Nothing without a notice or a canvas.
void draw();

} // namespace playerNoticeBox
