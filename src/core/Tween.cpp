#include "core/Tween.h"

#include <cmath>

void Tween::jumpTo(platform::Vec2 p) {
    start = p;
    current = p;
    elapsed = 0.0;
}

void Tween::update(double dt) {
    elapsed += dt;
    // A movement of no length has nowhere to be but its end (and t would divide by zero).
    if (duration <= 0.0 || (elapsed > duration && clamp)) {
        current = target;
        return;
    }
    const double t = elapsed / duration;
    float f = 0.f;
    if (exponent == 1.0)
        f = float(t);
    else
        f = float(std::pow(t, exponent));
    current.x = start.x + (target.x - start.x) * f;
    current.y = start.y + (target.y - start.y) * f;
}
