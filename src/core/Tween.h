#pragma once
// Moves a 2D point from start to target over a duration with an easing exponent. Owners set the
// fields directly, step it with the frame time and read current.
#include "platform/base/Types.h"

class Tween {
public:
    /// Restarts from the point: start = current = p, elapsed 0; target, duration, exponent and
    /// clamp stay.
    void jumpTo(platform::Vec2 p);
    /// Advances by dt seconds. current = start + (target - start) x (elapsed / duration) raised
    /// to the exponent; with clamp the point stops at the target once the duration has passed.
    /// A duration of 0 or less is at the target at once.
    void update(double dt);

    bool clamp = false;
    double exponent = 1.0;
    platform::Vec2 start{};
    platform::Vec2 current{};
    platform::Vec2 target{};
    double elapsed = 0.0;
    double duration = 0.0;
};
