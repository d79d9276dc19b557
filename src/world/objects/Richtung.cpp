/*
 * Supplies walkers with their movement steps and steers them away from the edges of their area. A
 * walker moves by step, asks isAtBorder whether it is running into an edge, and then calls choose
 * for another direction. choose looks 50 pixels ahead and isAtBorder 20, so a direction picked
 * from the candidates is not at the border at the same point.
 */
#include "world/objects/Richtung.h"

#include "core/Logger.h"
#include "platform/base/CRuntime.h"

#include <cmath>
#include <vector>

namespace richtung {

namespace {

constexpr platform::Vec2 kSteps[kCount] = {
    {0.f, -30.f}, {20.f, -15.f}, {40.f, 0.f},  {20.f, 15.f},
    {0.f, 30.f},  {-20.f, 15.f}, {-40.f, 0.f}, {-20.f, -15.f},
};

bool near(float a, int edge, float distance) {
    // The distance counts on both sides of the edge, so a point slightly outside the area is near
    // it too.
    return std::fabs(double(a) - double(edge)) < double(distance);
}

} // namespace

platform::Vec2 step(int direction) {
    return direction >= 0 && direction < kCount ? kSteps[direction] : platform::Vec2{};
}

bool headsLeft(int d) {
    return d == 5 || d == 6 || d == 7;
}

bool headsRight(int d) {
    return d == 1 || d == 2 || d == 3;
}

bool headsUp(int d) {
    return d == 0 || d == 1 || d == 7;
}

bool headsDown(int d) {
    return d == 3 || d == 4 || d == 5;
}

bool isAtBorder(platform::Vec2 p, const platform::Rect& area, int d) {
    return (near(p.x, area.left, 20.f) && headsLeft(d)) || (near(p.x, area.right, 20.f) && headsRight(d)) ||
           (near(p.y, area.top, 20.f) && headsUp(d)) || (near(p.y, area.bottom, 20.f) && headsDown(d));
}

int choose(platform::Vec2 p, const platform::Rect& area, int current, const std::string& who) {
    const bool left = near(p.x, area.left, 50.f);
    const bool right = near(p.x, area.right, 50.f);
    const bool top = near(p.y, area.top, 50.f);
    const bool bottom = near(p.y, area.bottom, 50.f);
    std::vector<int> candidates;
    // Near the left and top edges, 5, 6, 7, 0 and 1 drop out and 2, 3 and 4 remain; a roll of 1
    // then gives direction 3.
    for (int d = 0; d < kCount; ++d)
        if (!(left && headsLeft(d)) && !(right && headsRight(d)) && !(top && headsUp(d)) &&
            !(bottom && headsDown(d)))
            candidates.push_back(d);
    if (candidates.empty()) {
        logLine(8, 0, who + "   no direction left, keeping " + std::to_string(current));
        return current;
    }
    const int r = platform::crtRand() % int(candidates.size());
    logLine(8, 0, who + "   index roll:   " + std::to_string(r));
    return candidates[std::size_t(r)];
}

} // namespace richtung
