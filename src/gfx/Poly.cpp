/*
 * Builds a closed polygon and answers geometry questions about it. Each constructor fills the
 * corners, the closed outline and the bounding rectangle, then attach joins the reset list and
 * makes the line. The point test and random points use the corners, while draw uses the outline
 * and asks currentLine for a line that fits the present device.
 */
#include "gfx/Poly.h"

#include "core/Engine.h"
#include "gfx/D3D.h"
#include "gfx/DeviceLoss.h"
#include "platform/gpu/line/Line.h"

#include <climits>
#include <cmath>

namespace {

// Truncation toward zero that stays inside the integer range (corners may come from data).
std::int32_t truncated(float v) {
    // Only NaN differs from itself; converting it to an integer would be undefined.
    if (!(v == v))
        return 0;
    // 2147483520 is the largest float below 2^31, so anything that reaches the cast fits.
    if (v >= 2147483520.f)
        return INT_MAX;
    if (v <= -2147483520.f)
        return INT_MIN;
    return std::int32_t(v);
}

} // namespace

Poly::Poly(std::vector<platform::Vec2> points) : corners(std::move(points)) {
    count = int(corners.size());
    outline = corners;
    if (!corners.empty())
        outline.push_back(corners.front());
    computeBoundingRect();
    attach();
}

Poly::Poly(int n, float r, float cx, float cy) {
    if (n > 0) {
        count = n;
        const float step = 360.f / float(n);
        const float toRadians = float(3.14159265358979323846 / 180.0);
        outline.resize(std::size_t(n) + 1);
        for (int i = 0; i <= n; ++i) {
            const float a = float(i) * step * toRadians;
            outline[std::size_t(i)] = {cx + r * std::cos(a), cy + r * std::sin(a)};
        }
        // Rounded sine and cosine of the full turn may miss the start, so the first point is
        // copied to close the outline exactly.
        outline[std::size_t(n)] = outline[0];
        corners.assign(outline.begin(), outline.end() - 1);
    }
    computeBoundingRect();
    attach();
}

Poly::Poly(const Poly& other)
    : ResetObjekt(), boundingRect(other.boundingRect), corners(other.corners), outline(other.outline),
      count(other.count) {
    attach();
}

Poly::~Poly() {
    line.reset();
    // The wrapper is looked up again because it may have gone since attach.
    if (registered)
        if (D3D* d3d = D3D::existing())
            d3d->removeResetObjekt(this);
}

void Poly::attach() {
    hub = existingHub();
    if (D3D* d3d = D3D::existing()) {
        d3d->addResetObjekt(this);
        registered = true;
        currentLine();
    }
}

platform::gpu::Line* Poly::currentLine() {
    D3D* d3d = D3D::existing();
    platform::gpu::Device* device = d3d ? d3d->getDevice() : nullptr;
    // While line is empty every call tries to create it, so a polygon built before the device can
    // still get one when drawn.
    if (device != lineDevice || !line) {
        line.reset();
        lineDevice = device;
        platform::gpu::Line::create(device, line);
    }
    return line.get();
}

void Poly::onReset() {
    passResetDevice(line);
}

void Poly::onLostDevice() {
    passLostDevice(line);
}

void Poly::computeBoundingRect() {
    // The tests below are independent because one corner can set both sides: a first corner at x =
    // 10.7 makes left and right 10.
    boundingRect = {INT_MAX, INT_MAX, 0, 0};
    for (const platform::Vec2& p : corners) {
        if (p.x < float(boundingRect.left))
            boundingRect.left = truncated(p.x);
        if (p.x > float(boundingRect.right))
            boundingRect.right = truncated(p.x);
        if (p.y < float(boundingRect.top))
            boundingRect.top = truncated(p.y);
        if (p.y > float(boundingRect.bottom))
            boundingRect.bottom = truncated(p.y);
    }
}

bool Poly::isInside(float xt, float yt) const {
    // Also keeps corners.back() below away from an empty vector.
    if (count < 3)
        return true;
    bool inside = false;
    float xold = corners.back().x, yold = corners.back().y;
    for (const platform::Vec2& p : corners) {
        const float xnew = p.x, ynew = p.y;
        float x1, y1, x2, y2;
        // Ordering the ends by x keeps x2 - x1 from being negative, so the slopes can be compared
        // by cross-multiplying, without a division.
        if (xnew > xold) {
            x1 = xold;
            y1 = yold;
            x2 = xnew;
            y2 = ynew;
        } else {
            x1 = xnew;
            y1 = ynew;
            x2 = xold;
            y2 = yold;
        }
        // For (1, 1) in the triangle (0, 0), (4, 0), (0, 4) only the edge from (4, 0) to (0, 4)
        // flips the result, with -12 < -4.
        if ((xnew < xt) == (xt < xold) && (yt - y1) * (x2 - x1) < (y2 - y1) * (xt - x1))
            inside = !inside;
        xold = xnew;
        yold = ynew;
    }
    return inside;
}

platform::Vec2 Poly::getRandomPoint(platform::Vec2* out) const {
    platform::Vec2 p;
    bool found = false;
    for (int attempt = 0; attempt < kRandomPointAttempts && !found; ++attempt) {
        p.x = float(Engine::randomRange(boundingRect.left, boundingRect.right));
        p.y = float(Engine::randomRange(boundingRect.top, boundingRect.bottom));
        // Fewer than three corners accept the first draw, so corners.front() below is never
        // reached with an empty vector.
        found = count < 3 || isInside(p.x, p.y);
    }
    // A polygon without area never yields an inner point: settle for a corner.
    if (!found)
        p = corners.front();
    if (out)
        *out = p;
    return p;
}

void Poly::draw(double alpha, int width, platform::Color color) {
    if (outline.size() < 2)
        return;
    platform::gpu::Line* l = currentLine();
    if (!l)
        return;
    const platform::Color rgb = color & 0x00FFFFFFu;
    for (int k = 1; k <= 5; ++k) {
        // Wide faint passes come first and narrow strong ones on top: alpha 255 gives the bytes
        // 51, 102, 153, 204 and 255.
        l->setWidth(float(width + 10 - 2 * k));
        l->setAntialias(true);
        l->begin();
        double a = std::trunc(double(k) * alpha * 0.2);
        // fmod of an infinity is NaN, which has no integer value, so such factors get alpha 0.
        // Below, adding 256 lifts negative remainders: -1 becomes 255, while 300 becomes 44.
        if (!std::isfinite(a))
            a = 0.0;
        // Only the low byte of the alpha counts; out-of-range factors wrap instead of overflowing.
        const auto byte = std::uint32_t(std::int64_t(std::fmod(a, 256.0) + 256.0)) & 0xFFu;
        l->draw(outline.data(), std::uint32_t(outline.size()), (byte << 24) | rgb);
        l->end();
    }
}
