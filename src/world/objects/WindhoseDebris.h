#pragma once
// One sand particle of a whirlwind: it circles a centre that rises from the whirlwind's foot on a
// flattened circle (a quarter as high as wide) that widens as it turns, fades in and then out,
// grows slowly and keeps its last ten positions as a trail. Owned by its Windhose; main thread
// only.
#include "platform/base/Types.h"

#include <array>

class WindhoseDebris {
public:
    /// The trail's length.
    static constexpr int kTrail = 10;

    /// A particle circling (centreX, centreY), widening by widening pixels a second, turning and
    /// fading at speedFactor; transparent, sand-coloured with a blue of 50 + rand() mod 100.
    WindhoseDebris(float centreX, float centreY, double widening, double speedFactor);

    /// One step of dt seconds: turn, widen, fade, rise, grow, and every 0.025 s a trail point.
    void update(double dt);
    /// The point on the circle now.
    platform::Vec2 getPoint() const;
    /// Whether life has fallen below 0 (the whirlwind then removes the particle).
    bool isGone() const { return life < 0.0; }
    /// The trail points recorded so far, newest first (at most kTrail).
    int getTrailCount() const { return trailCount; }

    float centreX = 0.f;
    float centreY = 0.f;
    std::array<platform::Vec2, kTrail> trail{};
    float scaleX = 0.f;
    float scaleY = 0.f;
    platform::Color colour = 0;
    /// +1 while fading in, -1 while fading out.
    int fadeDirection = 1;
    /// Degrees on the circle.
    double angle = 0.0;
    double radius = 0.0;
    double recordTimer = 0.0;
    /// 0 to 255; the particle's alpha.
    double life = 0.0;
    double speedFactor = 1.0;
    double widening = 10.0;

private:
    int trailCount = 0;
};
