#pragma once
// Where a window is cut open: drawn alone over black and over white, a pixel whose colour follows
// the ground is one the player sees through. A window is a convex shape (a rectangle with rounded
// corners), so everything inside the convex outline of the pixels it covers must be covered too,
// but for the antialiased pixel along that outline: a see-through pixel further inside is a hole
// or a missing piece, however small.
#include "platform/base/Types.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace e2e {

/// Whether two pixels differ by more than a blend's rounding in any colour channel: the same
/// pixel over black and over white differs where it lets the ground through (alpha below 0.9).
inline bool seeThrough(std::uint32_t overBlack, std::uint32_t overWhite) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((overBlack >> shift) & 0xFF) - int((overWhite >> shift) & 0xFF)) > 24)
            return true;
    return false;
}

/// The see-through pixels inside a window's outline.
struct CutOpen {
    int pixels = 0;
    platform::Rect box{0, 0, 0, 0}; // around them (empty when none)
};

/// Looks at the pixels of area (cut to the picture) of two pictures of width x height, rows
/// packed: the window drawn alone over black and over white.
inline CutOpen findCutOpen(const std::vector<std::uint32_t>& overBlack,
                           const std::vector<std::uint32_t>& overWhite, int width, int height,
                           const platform::Rect& area) {
    CutOpen out;
    const int left = std::max(area.left, 0), top = std::max(area.top, 0);
    const int right = std::min(area.right, width), bottom = std::min(area.bottom, height);
    if (left >= right || top >= bottom || overBlack.size() != overWhite.size() ||
        overBlack.size() < std::size_t(width) * std::size_t(height))
        return out;
    const auto through = [&](int x, int y) {
        const std::size_t i = std::size_t(y) * std::size_t(width) + std::size_t(x);
        return seeThrough(overBlack[i], overWhite[i]);
    };
    // The convex outline of the covered pixels' centres: each row's first and last covered pixel
    // are enough (monotone chain, counter-clockwise in screen coordinates: y grows downwards).
    struct P {
        double x, y;
    };
    std::vector<P> points;
    for (int y = top; y < bottom; ++y) {
        int first = -1, last = -1;
        for (int x = left; x < right; ++x)
            if (!through(x, y)) {
                first = first < 0 ? x : first;
                last = x;
            }
        if (first >= 0) {
            points.push_back({first + 0.5, y + 0.5});
            if (last != first)
                points.push_back({last + 0.5, y + 0.5});
        }
    }
    if (points.size() < 3)
        return out;
    std::sort(points.begin(), points.end(), [](P a, P b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    const auto cross = [](P o, P a, P b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
    std::vector<P> hull(2 * points.size());
    std::size_t k = 0;
    for (const P p : points) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0)
            --k;
        hull[k++] = p;
    }
    for (std::size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    hull.resize(k - 1);
    if (hull.size() < 3)
        return out;
    // A see-through pixel whose centre lies inside every edge of the outline by more than the
    // antialiased pixel along it.
    constexpr double kEdge = 0.75;
    std::vector<double> edgeLength(hull.size());
    for (std::size_t i = 0; i < hull.size(); ++i) {
        const P a = hull[i], b = hull[(i + 1) % hull.size()];
        edgeLength[i] = std::hypot(b.x - a.x, b.y - a.y);
    }
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            if (!through(x, y))
                continue;
            const P c{x + 0.5, y + 0.5};
            double inside = 1e9;
            for (std::size_t i = 0; i < hull.size() && inside > kEdge; ++i)
                inside = std::min(inside, cross(hull[i], hull[(i + 1) % hull.size()], c) / edgeLength[i]);
            if (inside <= kEdge)
                continue;
            out.box = out.pixels == 0
                          ? platform::Rect{x, y, x + 1, y + 1}
                          : platform::Rect{std::min(out.box.left, x), std::min(out.box.top, y),
                                           std::max(out.box.right, x + 1), std::max(out.box.bottom, y + 1)};
            ++out.pixels;
        }
    return out;
}

} // namespace e2e
