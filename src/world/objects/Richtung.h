#pragma once
// The eight walking directions that animals and whirlwinds share: 0 points up, the others follow
// clockwise in steps of 45 degrees. The table of steps per second, the edge test against a
// walking area and the choice of a new direction that keeps away from near edges. Main thread
// only (the choice draws from the game's rand()).
#include "platform/base/Types.h"

#include <string>

namespace richtung {

inline constexpr int kCount = 8;

/// The step of direction d in back-buffer pixels per second at speed factor 1 (y grows
/// downwards); (0, 0) outside 0 to 7.
platform::Vec2 step(int direction);

/// Whether direction heads across the left, right, top or bottom edge of an area.
bool headsLeft(int direction);
bool headsRight(int direction);
bool headsUp(int direction);
bool headsDown(int direction);

/// True when p is less than 20 pixels from an edge of area and the direction heads across it.
bool isAtBorder(platform::Vec2 p, const platform::Rect& area, int direction);

/// A new direction: every direction that heads across an edge less than 50 pixels from p is left
/// out and rand() mod the number left picks one of the others, logged on channel 8 as
/// who + "   index roll:   " + the roll. With none left the current direction is kept (and that
/// is logged instead), so a tiny area never divides by zero.
int choose(platform::Vec2 p, const platform::Rect& area, int current, const std::string& who);

} // namespace richtung
