/*
 * Moves one sand particle along a widening, rising ellipse and fades it in and out. update
 * advances the angle, radius, alpha, height and size, and samples the trail last, so a trail point
 * holds the position after the step. The position itself is not stored: getPoint derives it from
 * centre, radius and angle.
 */
#include "world/objects/WindhoseDebris.h"

#include "platform/base/CRuntime.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kFadeIn = 120.0;
constexpr double kFadeOut = 60.0;
constexpr double kRecordEvery = 0.025;

} // namespace

WindhoseDebris::WindhoseDebris(float centreX, float centreY, double widening, double speedFactor)
    : centreX(centreX), centreY(centreY), speedFactor(speedFactor), widening(widening) {
    const unsigned blue = 50u + unsigned(platform::crtRand() % 100);
    colour = (0xE7u << 16) | (0xD5u << 8) | blue;
}

platform::Vec2 WindhoseDebris::getPoint() const {
    const double a = angle * kPi / 180.0;
    return {float(centreX + radius * std::cos(a)), float(centreY + 0.25 * radius * std::sin(a))};
}

void WindhoseDebris::update(double dt) {
    angle += 360.0 * speedFactor * dt;
    radius += widening * speedFactor * dt;
    recordTimer += dt;
    // At speedFactor 1 fading in takes 255 / 120, about 2.1 s, and fading out 255 / 60 = 4.25 s.
    life += (fadeDirection > 0 ? kFadeIn : kFadeOut) * speedFactor * fadeDirection * dt;
    // The rise uses the radius as its speed, so the particle climbs faster as it widens: 20 px a
    // second at radius 20.
    centreY = float(centreY - radius * dt);
    scaleX = float(scaleX + dt / 10.0);
    scaleY = float(scaleY + dt / 10.0);
    // A negative life is a particle about to go: it draws transparent.
    const unsigned a = unsigned(std::clamp(int(life), 0, 255));
    colour = (colour & 0x00FFFFFFu) | (platform::Color(a) << 24);
    if (life > 255.0) {
        life = 255.0;
        fadeDirection = -1;
    }
    if (recordTimer > kRecordEvery) {
        recordTimer = 0.0;
        // The ranges overlap, so the copy runs from the back; the oldest point drops out and slot
        // 0 becomes free.
        std::copy_backward(trail.begin(), trail.end() - 1, trail.end());
        trail[0] = getPoint();
        trailCount = std::min(trailCount + 1, kTrail);
    }
}
