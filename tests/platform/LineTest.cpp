// The line object: the quads of its segments, antialiased edges, joints blended once, blending
// over what was drawn, the begin/end and device-loss rules, the headless record and banded drawing.
#include "platform/gpu/line/Line.h"
#include "platform/GpuTestSupport.h"
#include "platform/backend/headless/HeadlessGpu.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace gputest;
using platform::Vec2;

namespace {

// Holds one line object at a time together with the device it draws on. The line is created from a
// pointer to the device, so the tests that loop release object first and device second, and
// TearDown keeps that order.
class LineFixture : public GpuFixture {
protected:
    // Makes a cleared device and a new line on it. The reference is valid only until object is
    // reset or replaced. EXPECT is used because gtest's ASSERT macros cannot be used in a function
    // that returns a value.
    Line& line(int w, int h, std::uint32_t clearColor = 0xFF000000) {
        Device& d = makeClearedDevice(w, h, clearColor);
        EXPECT_EQ(Line::create(&d, object), S_OK);
        return *object;
    }
    void TearDown() override {
        object.reset();
        GpuFixture::TearDown();
    }
    /// The red channel of every pixel of the back buffer, row by row.
    std::vector<int> reds(int w, int h) {
        // Pixel (x, y) ends up at index y * w + x, which the tests rely on when they look up
        // single pixels.
        std::vector<int> out;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                out.push_back(int((backPixel(x, y) >> 16) & 0xFF));
        return out;
    }
    std::unique_ptr<Line> object;
};

TEST_F(LineFixture, AnAliasedSegmentCoversTheQuadOfItsWidthAroundIt) {
    Line& l = line(16, 10);
    l.setWidth(3);
    const Vec2 strip[] = {{2, 5}, {12, 5}};
    ASSERT_EQ(l.draw(strip, 2, 0xFFFF0000), S_OK);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 16; ++x) {
            // Pixel centres lie on whole coordinates. Width 3 around y = 5 spans 3.5 to 6.5, which
            // holds rows 4, 5 and 6. Along the segment the start is included and the end is not,
            // so column 2 is drawn and column 12 stays black.
            const bool inside = x >= 2 && x < 12 && y >= 4 && y <= 6;
            EXPECT_EQ(backPixel(x, y), inside ? 0xFFFF0000u : 0xFF000000u) << x << "," << y;
        }
}

// A row's cover is half the width plus 0.5 minus its distance from the line, limited to 0..1. For
// y = 5.25 and width 2, row 4 is 1.25 away and gets 0.25, or 64; row 5 is full; row 6 is 0.75 away
// and gets 0.75, or 191.
TEST_F(LineFixture, AntialiasedEdgesShareTheWidthBetweenThePixelsTheyCross) {
    struct Case {
        const char* name;
        float y;
        float width;
        std::vector<int> column; // red of rows 2..8 in column 8
    };
    const Case cases[] = {
        {"centred on a pixel row", 5.f, 2.f, {0, 0, 128, 255, 128, 0, 0}},
        {"between two rows", 5.5f, 2.f, {0, 0, 0, 255, 255, 0, 0}},
        {"a quarter off", 5.25f, 2.f, {0, 0, 64, 255, 191, 0, 0}},
        {"one pixel wide", 5.f, 1.f, {0, 0, 0, 255, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Line& l = line(16, 11);
        l.setWidth(c.width);
        l.setAntialias(true);
        // Column 8 is far from both ends, so only the fade across the width shows in it.
        const Vec2 strip[] = {{1, c.y}, {15, c.y}};
        ASSERT_EQ(l.draw(strip, 2, 0xFFFFFFFF), S_OK);
        std::vector<int> column;
        for (int y = 2; y <= 8; ++y)
            column.push_back(int((backPixel(8, y) >> 16) & 0xFF));
        EXPECT_EQ(column, c.column);
        object.reset();
        device.reset();
    }
}

TEST_F(LineFixture, JointsAndClosingPointsAreFilledAndBlendedOnce) {
    // A closed square outline drawn half transparent: no pixel may receive the colour twice, and
    // every corner (the first one too, where the strip ends) is covered to its outer edge.
    for (bool aa : {false, true}) {
        SCOPED_TRACE(aa ? "antialiased" : "aliased");
        Line& l = line(40, 40);
        l.setWidth(6);
        l.setAntialias(aa);
        // The last point repeats the first, which closes the strip and gives the starting corner a
        // joint too.
        const Vec2 square[] = {{10, 10}, {30, 10}, {30, 30}, {10, 30}, {10, 10}};
        ASSERT_EQ(l.draw(square, 5, 0x80FFFFFF), S_OK);
        const std::vector<int> r = reds(40, 40);
        int maxRed = 0;
        for (int v : r)
            maxRed = std::max(maxRed, v);
        // One blend of alpha 0x80 white over black gives 128. A second blend on the same pixel
        // would give about 192, so the maximum reveals any overlap between segments and joints.
        EXPECT_EQ(maxRed, 128);
        for (const Vec2 corner : {Vec2{10, 10}, Vec2{30, 10}, Vec2{30, 30}, Vec2{10, 30}}) {
            const int cx = int(corner.x), cy = int(corner.y);
            EXPECT_EQ(r[std::size_t(cy * 40 + cx)], 128) << cx << "," << cy;
            // Diagonally outward, beyond both segments' square ends, lies the round joint.
            const int ox = cx + (cx < 20 ? -1 : 1), oy = cy + (cy < 20 ? -1 : 1);
            // For the corner (10, 10) this is pixel (9, 9). It lies one pixel before the start of
            // both sides, so neither quad covers it, but it is only about 1.41 from the corner,
            // well inside the joint's radius of 3.
            EXPECT_EQ(r[std::size_t(oy * 40 + ox)], 128) << ox << "," << oy;
        }
        // The middle of the square stays untouched.
        EXPECT_EQ(r[std::size_t(20 * 40 + 20)], 0);
        object.reset();
        device.reset();
    }
}

TEST_F(LineFixture, BlendsOverWhatWasDrawnBefore) {
    Line& l = line(8, 8, 0xFF204060);
    l.setWidth(2);
    // Width 2 around y = 3.5 spans 2.5 to 4.5, so rows 3 and 4 are fully covered and row 1,
    // checked last, keeps the clear colour.
    const Vec2 strip[] = {{0, 3.5f}, {8, 3.5f}};
    ASSERT_EQ(l.begin(), S_OK);
    ASSERT_EQ(l.draw(strip, 2, 0x80FF0000), S_OK);
    ASSERT_EQ(l.end(), S_OK);
    // out = src * a + dst * (1 - a), a = 128/255, on every channel.
    auto mix = [](int s, int d) { return (s * 128 + d * 127 + 127) / 255; };
    // Alpha is mixed by the same formula as the colours. Red, for example, is (255 * 128 + 32 *
    // 127 + 127) / 255 = 144; the added 127 rounds to nearest.
    const std::uint32_t expected = (std::uint32_t(mix(0x80, 0xFF)) << 24) |
                                   (std::uint32_t(mix(0xFF, 0x20)) << 16) |
                                   (std::uint32_t(mix(0, 0x40)) << 8) | std::uint32_t(mix(0, 0x60));
    const std::uint32_t got = backPixel(4, 3);
    // Each channel may differ by one, which leaves room for another way of rounding.
    for (int sh = 0; sh < 32; sh += 8)
        EXPECT_NEAR(int((got >> sh) & 0xFF), int((expected >> sh) & 0xFF), 1) << sh;
    EXPECT_EQ(backPixel(4, 1), 0xFF204060u);
}

TEST_F(LineFixture, SequenceAndDeviceLossRules) {
    Line& l = line(8, 8);
    const Vec2 two[] = {{1, 1}, {6, 1}};
    // Begin and end must pair up: end without begin fails, and so does a second begin.
    EXPECT_EQ(l.end(), kErrInvalidCall);
    EXPECT_EQ(l.begin(), S_OK);
    EXPECT_EQ(l.begin(), kErrInvalidCall);
    // A strip needs at least two points and a non-null array, even inside an open begin.
    EXPECT_EQ(l.draw(two, 1, 0xFFFFFFFF), kErrInvalidCall);
    EXPECT_EQ(l.draw(nullptr, 2, 0xFFFFFFFF), kErrInvalidCall);
    // Losing the device also closes the begin made above, so no end is owed afterwards.
    l.onLostDevice();
    EXPECT_FALSE(l.isOpen());
    EXPECT_EQ(l.begin(), kErrInvalidCall);
    EXPECT_EQ(l.draw(two, 2, 0xFFFFFFFF), kErrInvalidCall);
    // The refused draws must have left the pixel black, so that the white found after the reset
    // comes from the one accepted draw.
    EXPECT_EQ(backPixel(3, 1), 0xFF000000u);
    l.onResetDevice();
    // Drawing needs no begin of its own.
    EXPECT_EQ(l.draw(two, 2, 0xFFFFFFFF), S_OK);
    EXPECT_EQ(backPixel(3, 1), 0xFFFFFFFFu);
    std::unique_ptr<Line> none;
    EXPECT_EQ(Line::create(nullptr, none), E_POINTER);
}

// Such input is no error: draw returns S_OK and every pixel stays black. Antialiasing is on, so
// even a faint fade at an edge would be caught.
TEST_F(LineFixture, ZeroWidthAndUnusablePointsDrawNothingAndDoNotFail) {
    struct Case {
        const char* name;
        float width;
        std::vector<Vec2> points;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"zero width", 0.f, {{1, 1}, {7, 7}}},
        {"negative width", -3.f, {{1, 1}, {7, 7}}},
        {"one repeated point", 4.f, {{4, 4}, {4, 4}}},
        {"not a number", 4.f, {{nan, 4}, {7, nan}}},
        {"infinitely far", 4.f, {{-inf, 4}, {inf, 4}}},
        {"far off the target", 4.f, {{1e9f, 1e9f}, {2e9f, 1e9f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Line& l = line(8, 8);
        l.setWidth(c.width);
        l.setAntialias(true);
        EXPECT_EQ(l.draw(c.points.data(), std::uint32_t(c.points.size()), 0xFFFFFFFF), S_OK);
        for (int v : reds(8, 8))
            ASSERT_EQ(v, 0);
        object.reset();
        device.reset();
    }
}

TEST_F(LineFixture, HeadlessRecordHoldsTheStripsOfTheFrame) {
    Line& l = line(8, 8);
    l.setWidth(5);
    l.setAntialias(true);
    const Vec2 strip[] = {{1, 1}, {6, 1}, {6, 6}};
    // The record is shared outside this fixture, so it is emptied before counting.
    headlessLineDraws().clear();
    l.draw(strip, 3, 0x40112233);
    ASSERT_EQ(headlessLineDraws().size(), 1u);
    const LineDrawRecord& r = headlessLineDraws()[0];
    EXPECT_EQ(r.points, std::vector<Vec2>(strip, strip + 3));
    EXPECT_EQ(r.width, 5.f);
    EXPECT_TRUE(r.antialias);
    EXPECT_EQ(r.color, 0x40112233u);
    // Presenting ends the frame. The next draw starts a new record, so the size is 1 again and not
    // 2.
    device->present();
    l.draw(strip, 2, 0xFF000000);
    ASSERT_EQ(headlessLineDraws().size(), 1u);
    EXPECT_EQ(headlessLineDraws()[0].points.size(), 2u);
}

TEST_F(LineFixture, BandsOnManyWorkersGiveTheSamePixels) {
    // The strip leaves the target and crosses itself, and it is drawn translucent, so a row that
    // two bands both drew, or neither did, would change the pixels.
    const Vec2 strip[] = {{-20, 10}, {300, 290}, {30, 250}, {200, 5}};
    std::vector<int> single, many;
    for (int workers : {1, 4}) {
        rasterizer().setWorkerCount(workers);
        Line& l = line(320, 300);
        l.setWidth(25);
        l.setAntialias(true);
        ASSERT_EQ(l.draw(strip, 4, 0xC0FFFFFF), S_OK);
        (workers == 1 ? single : many) = reds(320, 300);
        object.reset();
        device.reset();
    }
    EXPECT_EQ(single, many);
}

/// What a strip covers by its definition alone, pixel by pixel over the whole target with no box
/// or row reach: each segment a quad of the width around it, cut square at its points (with
/// antialiasing, edges that fade over one pixel, half a pixel on either side); each inner point,
/// and the first one of a strip that closes, a disc of the width; a pixel takes the largest cover.
/// The red a white strip leaves on black, row by row.
std::vector<int> coverageReference(const std::vector<Vec2>& points, float width, bool aa, int w, int h) {
    const float half = width * 0.5f;
    const auto clamp01 = [](float v) { return std::clamp(v, 0.f, 1.f); };
    // The inner points only, none for a two-point strip. The caller must pass at least two points,
    // or the range would run backwards.
    std::vector<Vec2> joints(points.begin() + 1, points.end() - 1);
    // The last point equals the first here, so one disc serves both.
    if (points.size() > 2 && points.front() == points.back())
        joints.push_back(points.front());
    std::vector<int> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float px = float(x), py = float(y);
            float c = 0.f;
            for (std::size_t i = 0; i + 1 < points.size(); ++i) {
                const Vec2 a = points[i], b = points[i + 1];
                const float len = std::hypot(b.x - a.x, b.y - a.y);
                // Skips repeated points, which have no direction and would divide by zero below.
                // Written negated so that a NaN length is skipped as well.
                if (!(len > 0.f))
                    continue;
                const float ux = (b.x - a.x) / len, uy = (b.y - a.y) / len;
                const float qx = px - a.x, qy = py - a.y;
                // Distances in the segment's own axes. For a segment from (2, 5) to (12, 5), pixel
                // (4, 6) has along = 2 and across = -1.
                const float along = qx * ux + qy * uy, across = qx * uy - qy * ux;
                // The aliased test is half-open on both axes. With width 2 around y = 5, row 6 has
                // across = -1 and is covered, while row 4 has across = 1 and is not, so the quad
                // is two rows high and not three.
                const float here =
                    aa ? std::min(clamp01(half + 0.5f - std::fabs(across)),
                                  std::min(clamp01(along + 0.5f), clamp01(len - along + 0.5f)))
                       : (across >= -half && across < half && along >= 0.f && along < len ? 1.f : 0.f);
                // Taking the largest cover instead of adding is what makes overlapping segments
                // and joints count once.
                c = std::max(c, here);
            }
            for (const Vec2 j : joints) {
                const float dist = std::hypot(px - j.x, py - j.y);
                c = std::max(c, aa ? clamp01(half + 0.5f - dist) : (dist < half ? 1.f : 0.f));
            }
            // lround rounds halves away from zero, so half cover, 127.5, becomes 128.
            out.push_back(int(std::lround(255.f * c)));
        }
    return out;
}

std::string showPoints(const std::vector<Vec2>& points) {
    std::string out;
    for (const Vec2 p : points)
        out += "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ") ";
    return out;
}

/// The first and last column of the row that the strip touches, as "from..to" ("" when none).
std::string rowReach(const std::vector<int>& reds, int w, int y) {
    // Stays -1 while no touched pixel has been found; from is then set once and to moves on with
    // each further one.
    int from = -1, to = -1;
    for (int x = 0; x < w; ++x)
        if (reds[std::size_t(y * w + x)] != 0) {
            from = from < 0 ? x : from;
            to = x;
        }
    return from < 0 ? "" : std::to_string(from) + ".." + std::to_string(to);
}

// Compares the drawn pixels with the slow reference for 4 kinds of strip, each aliased and
// antialiased, 40 times: 320 strips in all. The match must be exact, because a row whose reach is
// one pixel short or long is just what this looks for.
TEST_F(LineFixture, EveryRowReachesWhatTheCoverageReferenceCovers) {
    constexpr int kW = 72, kH = 64;
    // The seed is fixed, so a failing strip comes up again on the next run. Every draw advances
    // this one generator, so adding or reordering calls changes all later strips.
    std::mt19937 random(20261226);
    const auto uniform = [&](float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(random);
    };
    // Each kind makes the points of one strip.
    struct Kind {
        const char* name;
        std::function<std::vector<Vec2>()> strip;
    };
    const Kind kinds[] = {
        {"random",
         [&] {
             // Two to five points, up to 12 pixels outside the target on each side. About one
             // strip in three is closed by repeating its first point.
             std::vector<Vec2> p(std::size_t(2 + random() % 4));
             for (Vec2& v : p)
                 v = {uniform(-12.f, kW + 12.f), uniform(-12.f, kH + 12.f)};
             if (random() % 3 == 0)
                 p.push_back(p.front());
             return p;
         }},
        {"nearly flat",
         [&] {
             // The ends differ by at most 0.02 in height over 20 columns or more, so the edge
             // crosses a row very slowly and a tiny error in the slope moves the crossing by many
             // columns.
             const float y = uniform(2.f, kH - 2.f), x = uniform(-8.f, 20.f);
             return std::vector<Vec2>{{x, y}, {uniform(40.f, kW + 8.f), y + uniform(-0.02f, 0.02f)}};
         }},
        {"nearly vertical",
         [&] {
             // The upright counterpart: the segment moves sideways by at most 0.02, so dividing by
             // its horizontal extent would give a huge slope.
             const float x = uniform(2.f, kW - 2.f), y = uniform(-8.f, 20.f);
             return std::vector<Vec2>{{x, y}, {x + uniform(-0.02f, 0.02f), uniform(36.f, kH + 8.f)}};
         }},
        {"nearly flat and vertical joined",
         [&] {
             const Vec2 a{uniform(4.f, 20.f), uniform(4.f, 20.f)};
             const Vec2 b{uniform(40.f, kW - 4.f), a.y + uniform(-0.01f, 0.01f)};
             return std::vector<Vec2>{a, b, {b.x + uniform(-0.01f, 0.01f), uniform(40.f, kH - 4.f)}};
         }},
    };
    for (const Kind& k : kinds)
        for (bool aa : {true, false})
            for (int n = 0; n < 40; ++n) {
                const std::vector<Vec2> points = k.strip();
                const float width = uniform(0.5f, 14.f);
                Line& l = line(kW, kH);
                l.setWidth(width);
                l.setAntialias(aa);
                ASSERT_EQ(l.draw(points.data(), std::uint32_t(points.size()), 0xFFFFFFFF), S_OK);
                const std::vector<int> got = reds(kW, kH);
                const std::vector<int> want = coverageReference(points, width, aa, kW, kH);
                for (int y = 0; y < kH; ++y) {
                    const std::vector<int> gotRow(got.begin() + y * kW, got.begin() + (y + 1) * kW);
                    const std::vector<int> wantRow(want.begin() + y * kW, want.begin() + (y + 1) * kW);
                    // Stops at the first wrong row and prints the strip, its width and both
                    // reaches, enough to rebuild the case by hand.
                    ASSERT_EQ(gotRow, wantRow)
                        << k.name << (aa ? ", antialiased" : ", aliased") << ", strip " << n << " width "
                        << width << ", row " << y << " reaches " << rowReach(got, kW, y) << " of "
                        << rowReach(want, kW, y) << "; points " << showPoints(points);
                }
                object.reset();
                device.reset();
            }
}

} // namespace

TEST_F(LineFixture, AnOutlineStandingStillKeepsTheFrameAndAMovedOneIsDrawnInItsRows) {
    // A hovered field's outline over a cleared frame: standing still, the frames after the first
    // are kept; moved down, they are drawn in part. Every frame is the frame drawn in full.
    for (const float step : {0.f, 3.f}) {
        SCOPED_TRACE(step == 0.f ? "still" : "moving");
        // Indexed by reuse off or on, then by frame. The run with reuse off supplies the pixels
        // that the other must match.
        std::vector<std::uint32_t> shown[2][4];
        FrameReuseCounts counts[2];
        for (int reuse = 0; reuse < 2; ++reuse) {
            // The earlier setting is kept and put back at the end of the pass, so other tests are
            // not affected.
            const bool was = setFrameReuse(reuse == 1);
            Line& l = line(48, 64);
            l.setWidth(5);
            l.setAntialias(true);
            // The counts run on across devices, so only the difference from this point belongs to
            // the four frames.
            const FrameReuseCounts before = frameReuseCounts();
            for (int f = 0; f < 4; ++f) {
                device->clear(0, nullptr, kClearTarget, 0xFF204060u, 1.f, 0);
                // Moving, the top point is at 8, 11, 14 and 17; still, it stays at 8.
                const float y = 8.f + step * float(f);
                const Vec2 strip[] = {{4, y}, {40, y + 2}, {30, y + 20}, {4, y}};
                ASSERT_EQ(l.draw(strip, 4, 0x80FF0000u), S_OK);
                device->present();
                shown[reuse][f] = headlessGpu().lastFrame.pixels;
            }
            counts[reuse] = reuseCountsSince(before);
            object.reset();
            device.reset();
            setFrameReuse(was);
        }
        // Compared inside EXPECT_TRUE so that a mismatch names the frame without printing the 3072
        // pixels of each image.
        for (int f = 0; f < 4; ++f)
            EXPECT_TRUE(shown[0][f] == shown[1][f]) << "frame " << f;
        // The first of the four frames has no earlier one to build on, which leaves three to be
        // kept whole or drawn in part.
        EXPECT_EQ(step == 0.f ? counts[1].reused : counts[1].partial, 3u);
    }
}
