#include "platform/gpu/line/Line.h"

#include "platform/backend/Backend.h"
#include "platform/backend/GpuBackend.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/Raster.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace platform::gpu {

namespace {

struct Segment {
    float x0 = 0, y0 = 0;
    float ux = 0, uy = 0; // unit direction
    float length = 0;
    Rect box; // pixels the segment's quad may touch
};

struct Disc {
    float x = 0, y = 0;
    Rect box;
};

float clamp01(float v) {
    return v < 0.f ? 0.f : (v > 1.f ? 1.f : v);
}

// A float pixel coordinate as an integer, kept far inside the integer range.
std::int32_t toPixel(float v) {
    constexpr float kLimit = 1 << 28;
    return std::int32_t(std::clamp(v, -kLimit, kLimit));
}

Rect boxAround(float xa, float ya, float xb, float yb, float reach) {
    return {toPixel(std::floor(std::min(xa, xb) - reach)), toPixel(std::floor(std::min(ya, yb) - reach)),
            toPixel(std::ceil(std::max(xa, xb) + reach)) + 1,
            toPixel(std::ceil(std::max(ya, yb) + reach)) + 1};
}

Rect intersect(const Rect& a, const Rect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

// One strip: the segments and joint discs, rasterised as a single coverage mask per row so that
// overlapping pieces take the larger coverage instead of blending twice.
class LineCommand final : public DrawCommand {
public:
    std::vector<Segment> segments;
    std::vector<Disc> discs;
    float half = 0.5f;
    bool antialias = false;
    Color color = 0;

    /// The pieces as made from the points (their boxes already clipped to the target): the pixels
    /// follow from them, the width, the edges and the colour alone.
    bool describe(CommandKey& key) const override {
        key.add(std::uint8_t(4));
        key.add(half);
        key.add(antialias);
        key.add(color);
        key.add(bounds);
        key.add(std::uint64_t(segments.size()));
        for (const Segment& s : segments) {
            for (const float v : {s.x0, s.y0, s.ux, s.uy, s.length})
                key.add(v);
            key.add(s.box);
        }
        key.add(std::uint64_t(discs.size()));
        for (const Disc& d : discs) {
            key.add(d.x);
            key.add(d.y);
            key.add(d.box);
        }
        return true;
    }
    bool clipsColumns() const override { return true; }

    /// The pixels [first, second) of row py inside a segment's box where its quad, widened by the
    /// antialiased edge, may lie: where the distance across the segment and the position along it
    /// can be in range, with two pixels to spare for rounding.
    std::pair<int, int> reachOnRow(const Segment& s, float py) const {
        const float qy = py - s.y0;
        const float acrossReach = antialias ? half + 0.5f : half;
        const float alongLo = antialias ? -0.5f : 0.f, alongHi = antialias ? s.length + 0.5f : s.length;
        double from = s.box.left, to = s.box.right;
        // value(px) = a * px + b must lie in [lo, hi]; a nearly flat one restricts nothing.
        const auto within = [&](double a, double b, double lo, double hi) {
            if (std::fabs(a) < 1e-3)
                return;
            double p = (lo - b) / a, q = (hi - b) / a;
            if (p > q)
                std::swap(p, q);
            from = std::max(from, std::floor(p) - 2.0);
            to = std::min(to, std::ceil(q) + 3.0);
        };
        within(s.uy, -double(s.x0) * s.uy - double(qy) * s.ux, -acrossReach, acrossReach);
        within(s.ux, -double(s.x0) * s.ux + double(qy) * s.uy, alongLo, alongHi);
        return from < to ? std::pair<int, int>{int(from), int(to)} : std::pair<int, int>{0, 0};
    }
    std::pair<int, int> reachOnRow(const Disc& d, float py) const {
        const double r = double(antialias ? half + 0.5f : half) + 1.0, dy = double(py) - double(d.y);
        if (std::fabs(dy) > r)
            return {0, 0};
        const double w = std::sqrt(r * r - dy * dy) + 2.0;
        const int from = std::max(d.box.left, int(std::floor(double(d.x) - w)));
        const int to = std::min(d.box.right, int(std::ceil(double(d.x) + w)) + 1);
        return from < to ? std::pair<int, int>{from, to} : std::pair<int, int>{0, 0};
    }

    void draw(const RasterTarget& target, const Band& band) const override {
        const int y0 = std::max(band.y0, bounds.top), y1 = std::min(band.y1, bounds.bottom);
        if (y0 >= y1)
            return;
        const int w = bounds.width();
        std::vector<float> coverage(std::size_t(w), 0.f);
        std::vector<std::uint32_t> src(std::size_t(w), 0u);
        const Color rgb = color & 0x00FFFFFFu;
        const float alpha = float(alphaOf(color));
        for (int y = y0; y < y1; ++y) {
            int lo = bounds.right, hi = bounds.left;
            const float py = float(y);
            // Each piece that crosses the row raises the row's mask to its coverage at every pixel
            // of its box, and widens the span the row blends.
            // Only the pixels of the box where the piece can cover anything are looked at
            // (reachOnRow): elsewhere its coverage is 0, which leaves the mask as it is.
            const auto cover = [&](const auto& pieces, const auto& coverageAt) {
                for (const auto& piece : pieces) {
                    if (y < piece.box.top || y >= piece.box.bottom)
                        continue;
                    lo = std::min(lo, piece.box.left);
                    hi = std::max(hi, piece.box.right);
                    const auto [reachFrom, reachTo] = reachOnRow(piece, py);
                    const int from = std::max(reachFrom, band.x0), to = std::min(reachTo, band.x1);
                    for (int x = from; x < to; ++x) {
                        float& slot = coverage[std::size_t(x - bounds.left)];
                        slot = std::max(slot, coverageAt(piece, float(x)));
                    }
                }
            };
            cover(segments, [&](const Segment& s, float px) {
                const float qx = px - s.x0, qy = py - s.y0;
                const float t = qx * s.ux + qy * s.uy;
                const float across = qx * s.uy - qy * s.ux;
                if (antialias) {
                    const float side = clamp01(half + 0.5f - std::fabs(across));
                    const float ends = std::min(clamp01(t + 0.5f), clamp01(s.length - t + 0.5f));
                    return std::min(side, ends);
                }
                return across >= -half && across < half && t >= 0.f && t < s.length ? 1.f : 0.f;
            });
            cover(discs, [&](const Disc& d, float px) {
                const float dist = std::hypot(px - d.x, py - d.y);
                return antialias ? clamp01(half + 0.5f - dist) : (dist < half ? 1.f : 0.f);
            });
            // The row blends the span its pieces' boxes reach, within the band's columns.
            lo = std::max(lo, band.x0);
            hi = std::min(hi, band.x1);
            if (lo >= hi)
                continue;
            const std::size_t first = std::size_t(lo - bounds.left), n = std::size_t(hi - lo);
            for (std::size_t i = first; i < first + n; ++i) {
                const float c = coverage[i];
                const auto a = c == 0.f   ? 0u
                               : c == 1.f ? alphaOf(color)
                                          : std::uint32_t(std::lround(alpha * c));
                src[i] = (a << 24) | rgb;
                coverage[i] = 0.f;
            }
            blendSpan(target.row(y) + lo, src.data() + first, int(n));
        }
    }
};

std::unique_ptr<DrawCommand> makeLineCommand(const Vec2* points, std::uint32_t count, float width,
                                             bool antialias, Color color, int targetWidth, int targetHeight) {
    auto cmd = std::make_unique<LineCommand>();
    cmd->half = width * 0.5f;
    cmd->antialias = antialias;
    cmd->color = color;
    const Rect target{0, 0, targetWidth, targetHeight};
    // Antialiased edges reach half a pixel beyond the quad.
    const float reach = cmd->half + 1.f;
    Rect all{targetWidth, targetHeight, 0, 0};
    auto grow = [&](const Rect& r) {
        all = {std::min(all.left, r.left), std::min(all.top, r.top), std::max(all.right, r.right),
               std::max(all.bottom, r.bottom)};
    };
    for (std::uint32_t i = 0; i + 1 < count; ++i) {
        const Vec2 a = points[i], b = points[i + 1];
        const float dx = b.x - a.x, dy = b.y - a.y;
        const float len = std::hypot(dx, dy);
        if (!(len > 0.f) || !std::isfinite(len))
            continue;
        Segment s{a.x, a.y, dx / len, dy / len, len, intersect(boxAround(a.x, a.y, b.x, b.y, reach), target)};
        if (s.box.empty())
            continue;
        grow(s.box);
        cmd->cost += std::uint64_t(s.box.width()) * std::uint64_t(s.box.height());
        cmd->segments.push_back(s);
    }
    // Joints: every inner point, and the start of a strip that closes on itself.
    auto addDisc = [&](const Vec2& p) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return;
        Disc d{p.x, p.y, intersect(boxAround(p.x, p.y, p.x, p.y, reach), target)};
        if (d.box.empty())
            return;
        grow(d.box);
        cmd->cost += std::uint64_t(d.box.width()) * std::uint64_t(d.box.height());
        cmd->discs.push_back(d);
    };
    if (!cmd->segments.empty()) {
        for (std::uint32_t i = 1; i + 1 < count; ++i)
            addDisc(points[i]);
        if (count > 2 && points[0] == points[count - 1])
            addDisc(points[0]);
    }
    if (cmd->segments.empty())
        return nullptr;
    cmd->bounds = intersect(all, target);
    return cmd;
}

} // namespace

HRESULT Line::create(Device* device, std::unique_ptr<Line>& out) {
    out.reset();
    if (!device)
        return E_POINTER;
    out = std::make_unique<Line>(*device);
    return S_OK;
}

HRESULT Line::setWidth(float width) {
    width_ = width;
    return S_OK;
}

HRESULT Line::setAntialias(bool on) {
    antialias_ = on;
    return S_OK;
}

HRESULT Line::begin() {
    if (open_ || lost_)
        return kErrInvalidCall;
    open_ = true;
    return S_OK;
}

HRESULT Line::end() {
    return closeIfOpen(open_, kErrInvalidCall);
}

HRESULT Line::draw(const Vec2* points, std::uint32_t count, Color color) {
    if (!points || count < 2 || lost_)
        return kErrInvalidCall;
    backendServices().gpu().lineDrawn({std::vector<Vec2>(points, points + count), width_, antialias_, color});
    if (width_ > 0.f)
        device_->submit(makeLineCommand(points, count, width_, antialias_, color, device_->targetWidth(),
                                        device_->targetHeight()));
    return S_OK;
}

void Line::onLostDevice() {
    open_ = false;
    lost_ = true;
}

void Line::onResetDevice() {
    lost_ = false;
}

} // namespace platform::gpu
