// The triangle command's spans: the coordinates a pixel program sees across chunks, rows and
// triangles, its output written in place or through a buffer, and which memory a pass reads.
#include "platform/gpu/Raster.h"
#include "platform/gpu/effectbind/DeviceEffect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace platform::gpu;

namespace {

/// Writes the bits of one interpolated coordinate (0 u0, 1 v0, 2 u1, 3 v1) as the pixel. One that
/// takes constant rows writes a v given as one value at every pixel (0 where the start of its
/// array does not hold it throughout).
class CoordinateBits final : public SpanProgram {
public:
    CoordinateBits(int which, bool readsTarget, bool takesRows = false)
        : which_(which), readsTarget_(readsTarget), takesRows_(takesRows) {}
    void runSpan(const SpanInput& s, std::uint32_t* out) const override {
        const float* in[4] = {s.u0, s.v0, s.u1, s.v1};
        if (s.constantRows & (1u << which_)) {
            const int given = std::min(s.count, kConstantRowValues);
            bool held = true;
            for (int i = 0; i < given; ++i)
                held = held && std::memcmp(&in[which_][i], &in[which_][0], 4) == 0;
            for (int i = 0; i < s.count; ++i)
                if (held)
                    std::memcpy(&out[i], &in[which_][0], 4);
                else
                    out[i] = 0;
            return;
        }
        for (int i = 0; i < s.count; ++i)
            std::memcpy(&out[i], &in[which_][i], 4);
    }
    unsigned inputsRead() const override { return 1u << which_; }
    bool takesConstantRows() const override { return takesRows_; }
    bool mayRead(const std::uint32_t*, const std::uint32_t*) const override { return readsTarget_; }

private:
    int which_ = 0;
    bool readsTarget_ = true;
    bool takesRows_ = false;
};

float attribute(const TriVertex& v, int which) {
    return which == 0 ? v.u0 : which == 1 ? v.v0 : which == 2 ? v.u1 : v.v1;
}

/// The attribute at a pixel centre of a triangle, by barycentric weights in double.
double expectedAt(const TriVertex* t, int which, double x, double y) {
    const double d = (double(t[1].y) - t[2].y) * (double(t[0].x) - t[2].x) +
                     (double(t[2].x) - t[1].x) * (double(t[0].y) - t[2].y);
    const double w0 =
        ((double(t[1].y) - t[2].y) * (x - t[2].x) + (double(t[2].x) - t[1].x) * (y - t[2].y)) / d;
    const double w1 =
        ((double(t[2].y) - t[0].y) * (x - t[2].x) + (double(t[0].x) - t[2].x) * (y - t[2].y)) / d;
    return w0 * attribute(t[0], which) + w1 * attribute(t[1], which) + (1 - w0 - w1) * attribute(t[2], which);
}

bool inside(const TriVertex* t, double x, double y) {
    auto side = [&](const TriVertex& a, const TriVertex& b) {
        return (double(b.x) - a.x) * (y - a.y) - (double(b.y) - a.y) * (x - a.x);
    };
    const double s0 = side(t[0], t[1]), s1 = side(t[1], t[2]), s2 = side(t[2], t[0]);
    return (s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0);
}

struct SpanCase {
    const char* name;
    int width;
    int height;
    int workers;
    std::vector<TriVertex> vertices; // three a triangle
};

void PrintTo(const SpanCase& c, std::ostream* os) {
    *os << c.name;
}

TriVertex vert(float x, float y, float u0, float v0, float u1, float v1) {
    return TriVertex{x, y, u0, v0, u1, v1};
}

/// A W x H target's quad as a strip's two triangles, u0 across 0..uMax and v0 down 0..1.
std::vector<TriVertex> screenQuad(int w, int h, float uMax) {
    const float r = float(w) - 0.5f, b = float(h) - 0.5f;
    const TriVertex tl = vert(-0.5f, -0.5f, 0, 0, 0, 0), tr = vert(r, -0.5f, uMax, 0, 1, 0),
                    bl = vert(-0.5f, b, 0, 1, 0, 1), br = vert(r, b, uMax, 1, 1, 1);
    return {tl, tr, bl, tr, bl, br};
}

/// n quads side by side across a W x H target (2n triangles), each with u0 across 0..1 and v0
/// down 0..1 of its own.
std::vector<TriVertex> quadsInARow(int w, int h, int n) {
    std::vector<TriVertex> out;
    const float b = float(h) - 0.5f;
    for (int i = 0; i < n; ++i) {
        const float l = float(w * i / n) - 0.5f, r = float(w * (i + 1) / n) - 0.5f;
        const TriVertex tl = vert(l, -0.5f, 0, 0, 0, 0), tr = vert(r, -0.5f, 1, 0, 1, 0),
                        bl = vert(l, b, 0, 1, 0, 1), br = vert(r, b, 1, 1, 1, 1);
        out.insert(out.end(), {tl, tr, bl, tr, bl, br});
    }
    return out;
}

class TriangleSpanTest : public ::testing::TestWithParam<SpanCase> {
protected:
    void TearDown() override { rasterizer().setWorkerCount(0); }
};

// Each coordinate of each pixel is the triangle's plane at the pixel's centre, whether it varies
// along the row or only from row to row (and so may be kept from one chunk or triangle to the next
// only while it is the same), and the output lands the same through the buffer chunk by chunk (a
// program that may read the target) and in place in runs along the rows, touching no pixel outside
// the triangles.
TEST_P(TriangleSpanTest, CoordinatesFollowEachTriangleAndLandTheSameInPlace) {
    const SpanCase& c = GetParam();
    rasterizer().setWorkerCount(c.workers);
    const std::size_t triangles = c.vertices.size() / 3;
    constexpr std::uint32_t kUntouched = 0xFFFFFFFFu; // a NaN: never an interpolated coordinate
    for (int which = 0; which < 4; ++which) {
        // Through the buffer, in place, in place one row at a time (nothing a row works out is
        // then kept for the next), and in place by a program that takes the v coordinates the
        // same along a run as one value.
        std::vector<std::uint32_t> results[4];
        std::vector<std::pair<int, int>> eachRow;
        for (int y = 0; y < c.height; ++y)
            eachRow.emplace_back(y, y + 1);
        for (int way = 0; way < 4; ++way) {
            std::vector<std::uint32_t>& pixels = results[way];
            pixels.assign(std::size_t(c.width) * std::size_t(c.height), kUntouched);
            RasterTarget target{pixels.data(), c.width, c.height, c.width};
            DrawList list;
            list.push_back(makeTriangleCommand(c.vertices.data(), triangles, Ref<Texture>{},
                                               std::make_shared<CoordinateBits>(which, way == 0, way == 3),
                                               BlendState{}, c.width, c.height));
            if (way == 2)
                rasterizer().execute(target, list, eachRow);
            else
                rasterizer().execute(target, list);
        }
        EXPECT_TRUE(results[0] == results[1]) << "coordinate " << which << ": in place differs";
        EXPECT_TRUE(results[1] == results[2]) << "coordinate " << which << ": rows drawn alone differ";
        EXPECT_TRUE(results[1] == results[3]) << "coordinate " << which << ": given as one value differs";
        int covered = 0, wrong = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const std::uint32_t bits = results[0][std::size_t(y) * std::size_t(c.width) + std::size_t(x)];
                if (bits == kUntouched)
                    continue;
                ++covered;
                float got = 0;
                std::memcpy(&got, &bits, 4);
                // The last triangle holding the pixel drew it (a shared edge belongs to one).
                bool found = false, matches = false;
                for (std::size_t t = 0; t < triangles; ++t) {
                    const TriVertex* tri = c.vertices.data() + 3 * t;
                    if (!inside(tri, x, y))
                        continue;
                    found = true;
                    matches = matches || std::fabs(got - expectedAt(tri, which, x, y)) <= 2e-5;
                }
                if (!found || !matches) {
                    if (++wrong <= 3)
                        ADD_FAILURE() << "coordinate " << which << " at " << x << "," << y << ": " << got;
                }
            }
        EXPECT_GT(covered, 0);
        EXPECT_EQ(wrong, 0) << "coordinate " << which;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Triangles, TriangleSpanTest,
    ::testing::Values(
        // Rows of several chunks: v is constant along each row and changes from row to row.
        SpanCase{"screen quad wider than a chunk", 700, 9, 1, screenQuad(700, 9, 0.37f)},
        SpanCase{"the same on three workers", 700, 9, 3, screenQuad(700, 9, 0.37f)},
        // Two triangles each constant along rows, with different values on the same row.
        SpanCase{"side by side with their own rows",
                 600,
                 12,
                 1,
                 {vert(-0.5f, -0.5f, 0, 0, 0, 0), vert(299.5f, -0.5f, 1, 0, 0, 0),
                  vert(-0.5f, 11.5f, 0, 1, 0, 0), vert(300.5f, -0.5f, 0, 0.5f, 0, 0),
                  vert(599.5f, -0.5f, 1, 0.5f, 0, 0), vert(599.5f, 11.5f, 1, 0.25f, 0, 0)}},
        // Rows longer than the longest run a program is called for.
        SpanCase{"screen quad wider than a run", 2300, 3, 1, screenQuad(2300, 3, 0.81f)},
        // More triangles than are drawn row by row, meeting on every row.
        SpanCase{"ten triangles in a row", 900, 6, 2, quadsInARow(900, 6, 5)},
        // Meeting on each row: v varies along the row in the left one and not in the right one,
        // and the two v planes meet with other values.
        SpanCase{"v along the row beside v down it",
                 520,
                 10,
                 1,
                 {vert(-0.5f, -0.5f, 0, 0, 0, 0), vert(259.5f, -0.5f, 1, 0.7f, 1, 0.3f),
                  vert(-0.5f, 9.5f, 0, 1, 0, 1), vert(259.5f, -0.5f, 1, 0.7f, 1, 0.3f),
                  vert(-0.5f, 9.5f, 0, 1, 0, 1), vert(259.5f, 9.5f, 1, 1.7f, 1, 1.3f),
                  vert(259.5f, -0.5f, 0, 0.2f, 0, 0.2f), vert(519.5f, -0.5f, 1, 0.2f, 1, 0.2f),
                  vert(259.5f, 9.5f, 0, 0.9f, 0, 0.9f), vert(519.5f, -0.5f, 1, 0.2f, 1, 0.2f),
                  vert(259.5f, 9.5f, 0, 0.9f, 0, 0.9f), vert(519.5f, 9.5f, 1, 0.9f, 1, 0.9f)}},
        // A quad cut from top left to bottom right, its halves with planes of their own: the
        // left one's spans grow from row to row over what the right one held.
        SpanCase{"growing spans beside another plane",
                 600,
                 10,
                 1,
                 {vert(-0.5f, -0.5f, 0, 0, 0, 0), vert(-0.5f, 9.5f, 0, 1, 0, 1),
                  vert(599.5f, 9.5f, 1, 1, 1, 1), vert(-0.5f, -0.5f, 0.3f, 0.5f, 0.3f, 0.5f),
                  vert(599.5f, -0.5f, 0.9f, 0.5f, 0.9f, 0.5f), vert(599.5f, 9.5f, 0.1f, 0.5f, 0.1f, 0.5f)}},
        // Two triangles over the same pixels: the later one's coordinates are the pixel's.
        SpanCase{"overlapping",
                 300,
                 20,
                 1,
                 {vert(-0.5f, -0.5f, 0, 0, 0, 0), vert(299.5f, 2.f, 1, 0.5f, 2, 0.5f),
                  vert(10.f, 19.5f, 0.5f, 1, 0.5f, 1), vert(40.5f, 0.5f, 0.3f, 0.3f, 0.3f, 0.3f),
                  vert(280.5f, 18.5f, 0.6f, 0.9f, 0.1f, 0.2f), vert(5.5f, 15.5f, 0.9f, 0.1f, 0.7f, 0.4f)}},
        // A triangle with the same v everywhere under one where every coordinate varies: the
        // values it kept must not outlive what the other wrote over them.
        SpanCase{"flat under sloped",
                 400,
                 12,
                 1,
                 {vert(-0.5f, -0.5f, 0, 0.5f, 0, 0.5f), vert(799.5f, -0.5f, 1, 0.5f, 1, 0.5f),
                  vert(-0.5f, 23.5f, 0, 0.5f, 0, 0.5f), vert(20.5f, 0.5f, 0.3f, 0.3f, 0.3f, 0.3f),
                  vert(300.5f, 11.5f, 0.6f, 0.9f, 0.1f, 0.2f), vert(5.5f, 10.5f, 0.9f, 0.1f, 0.7f, 0.4f)}},
        // Every coordinate varies along both axes; spans start mid-chunk and mid-pixel.
        SpanCase{"skewed",
                 640,
                 40,
                 2,
                 {vert(10.3f, 1.7f, 0.1f, 0.9f, -2.f, 3.f), vert(630.2f, 6.1f, 0.8f, 0.2f, 5.f, -1.f),
                  vert(200.9f, 38.6f, 0.4f, 0.6f, 0.5f, 0.5f)}}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& ch : n)
            if (ch == ' ')
                ch = '_';
        return n;
    });

/// Quads as strips' two triangles over a W x H target, each coordinate set to its own values at
/// the corners (tl, tr, bl, br: u0, v0, u1, v1 each).
std::vector<TriVertex> cornerQuad(float l, float t, float r, float b, const float (&c)[4][4]) {
    const TriVertex tl = vert(l, t, c[0][0], c[0][1], c[0][2], c[0][3]),
                    tr = vert(r, t, c[1][0], c[1][1], c[1][2], c[1][3]),
                    bl = vert(l, b, c[2][0], c[2][1], c[2][2], c[2][3]),
                    br = vert(r, b, c[3][0], c[3][1], c[3][2], c[3][3]);
    return {tl, tr, bl, tr, bl, br};
}

// Coordinates whose interpolation is exact, worked out from each row's first pixel and kept
// across triangles and rows, are the floats worked out chunk by chunk from each span's start:
// on targets of a power of two in size and half of them, where a coordinate is 0 at a pixel (its
// sign then follows the sums), sloped down the rows as well, in runs of a row too long for one
// call, with huge and tiny values, and where the interpolation is not exact.
TEST(TriangleSpanTest, ExactCoordinatesAreTheFloatsOfTheChunks) {
    const struct {
        const char* name;
        int width, height;
        std::vector<TriVertex> vertices;
    } cases[] = {
        {"power of two", 1024, 8,
         cornerQuad(-0.5f, -0.5f, 1023.5f, 7.5f,
                    {{0, 0, 0, 0}, {1, 0, 0.5f, 0}, {0, 1, 0, 2}, {1, 1, 0.5f, 2}})},
        {"half the target", 1024, 8,
         cornerQuad(-0.5f, -0.5f, 511.5f, 3.5f, {{0, 0, 1, 0}, {1, 0, 0, 0}, {0, 1, 1, 1}, {1, 1, 0, 1}})},
        {"0 at a pixel", 1024, 6,
         cornerQuad(-0.5f, -0.5f, 1023.5f, 5.5f,
                    {{-256.5f / 512, 0, 0.5f, -3.5f / 4},
                     {767.5f / 512, 0, -0.5f, -3.5f / 4},
                     {-256.5f / 512, 1, 0.5f, 2.5f / 4},
                     {767.5f / 512, 1, -0.5f, 2.5f / 4}})},
        {"sloped down the rows", 512, 16,
         cornerQuad(-0.5f, -0.5f, 511.5f, 15.5f,
                    {{-2.5f / 512, 0, 0, 0},
                     {509.5f / 512, 0, 1, 0.25f},
                     {29.5f / 512, 1, -1, 0.75f},
                     {541.5f / 512, 1, 0, 1}})},
        {"longer than a run", 2304, 3,
         cornerQuad(-0.5f, -0.5f, 2303.5f, 2.5f,
                    {{0, 0, 0, 0}, {1.125f, 0, 9, 0}, {0, 1, 0, 1}, {1.125f, 1, 9, 1}})},
        {"huge and tiny", 256, 4,
         cornerQuad(-0.5f, -0.5f, 255.5f, 3.5f,
                    {{0, 0, 0, 0},
                     {0x1p40f, 0, 0x1p-50f, 0},
                     {0, 0x1p-60f, 0, 0x1p30f},
                     {0x1p40f, 0x1p-60f, 0x1p-50f, 0x1p30f}})},
        {"not exact", 1920, 4,
         cornerQuad(-0.5f, -0.5f, 1919.5f, 3.5f,
                    {{0, 0, 0, 0}, {1, 0, 0.3f, 0}, {0, 1, 0, 0.7f}, {1, 1, 0.3f, 0.7f}})},
    };
    for (const auto& c : cases)
        for (int which = 0; which < 4; ++which)
            for (bool readsTarget : {false, true}) {
                std::vector<std::uint32_t> results[2];
                for (int exact = 0; exact < 2; ++exact) {
                    const bool before = setExactRowCoordinates(exact == 1);
                    results[exact].assign(std::size_t(c.width) * std::size_t(c.height), 0u);
                    RasterTarget target{results[exact].data(), c.width, c.height, c.width};
                    DrawList list;
                    list.push_back(makeTriangleCommand(c.vertices.data(), c.vertices.size() / 3,
                                                       Ref<Texture>{},
                                                       std::make_shared<CoordinateBits>(which, readsTarget),
                                                       BlendState{}, c.width, c.height));
                    rasterizer().execute(target, list);
                    setExactRowCoordinates(before);
                }
                EXPECT_TRUE(results[0] == results[1])
                    << c.name << ", coordinate " << which << (readsTarget ? ", chunk by chunk" : ", in runs");
            }
}

/// A colour made of the coordinates' bits, alpha included, to blend over a target.
class CoordinateColour final : public SpanProgram {
public:
    explicit CoordinateColour(bool readsTarget) : readsTarget_(readsTarget) {}
    void runSpan(const SpanInput& s, std::uint32_t* out) const override {
        for (int i = 0; i < s.count; ++i) {
            std::uint32_t u = 0, v = 0;
            std::memcpy(&u, &s.u0[i], 4);
            std::memcpy(&v, &s.v0[i], 4);
            out[i] = (u * 2654435761u) ^ (v * 40503u) ^ (u1Bits(s.u1[i]) << 7);
        }
    }
    unsigned inputsRead() const override { return 0x7u; }
    bool mayRead(const std::uint32_t*, const std::uint32_t*) const override { return readsTarget_; }

private:
    static std::uint32_t u1Bits(float f) {
        std::uint32_t b = 0;
        std::memcpy(&b, &f, 4);
        return b;
    }
    bool readsTarget_ = true;
};

// A program's colours blended over what the target holds come out the same drawn chunk by chunk
// in the triangles' order (a program that may read the target) and in runs along the rows.
TEST(TriangleRunsTest, BlendedColoursAreTheSameInRunsAsInChunks) {
    struct Blend {
        const char* name;
        BlendState state;
    } blends[] = {{"alpha", {true, BlendFactor::SrcAlpha, BlendFactor::InvSrcAlpha}},
                  {"additive", {true, BlendFactor::One, BlendFactor::One}},
                  {"copy", {}}};
    const SpanCase shapes[] = {
        {"wide quad", 2200, 5, 1, screenQuad(2200, 5, 0.6f)},
        {"overlapping",
         64,
         16,
         2,
         {vert(-0.5f, -0.5f, 0, 0, 0, 0), vert(63.5f, 3.f, 1, 0.5f, 2, 0.5f),
          vert(2.f, 15.5f, 0.5f, 1, 0.5f, 1), vert(3.5f, 0.5f, 0.3f, 0.3f, 0.3f, 0.3f),
          vert(60.5f, 14.5f, 0.6f, 0.9f, 0.1f, 0.2f), vert(1.5f, 12.5f, 0.9f, 0.1f, 0.7f, 0.4f)}},
        {"ten triangles", 700, 4, 1, quadsInARow(700, 4, 5)}};
    for (const SpanCase& shape : shapes)
        for (const Blend& blend : blends) {
            rasterizer().setWorkerCount(shape.workers);
            std::vector<std::uint32_t> results[2];
            for (int runs = 0; runs < 2; ++runs) {
                std::vector<std::uint32_t>& pixels = results[runs];
                pixels.resize(std::size_t(shape.width) * std::size_t(shape.height));
                for (std::size_t i = 0; i < pixels.size(); ++i)
                    pixels[i] = std::uint32_t(i * 0x9E3779B9u);
                RasterTarget target{pixels.data(), shape.width, shape.height, shape.width};
                DrawList list;
                list.push_back(makeTriangleCommand(
                    shape.vertices.data(), shape.vertices.size() / 3, Ref<Texture>{},
                    std::make_shared<CoordinateColour>(runs == 0), blend.state, shape.width, shape.height));
                rasterizer().execute(target, list);
            }
            EXPECT_TRUE(results[0] == results[1]) << shape.name << ", " << blend.name;
        }
    rasterizer().setWorkerCount(0);
}

/// Two triangles covering the pixels [l, r) x [t, b) (centres at integers).
std::vector<TriVertex> rectQuad(int l, int t, int r, int b) {
    const float x0 = float(l) - 0.5f, y0 = float(t) - 0.5f, x1 = float(r) - 0.5f, y1 = float(b) - 0.5f;
    const TriVertex tl = vert(x0, y0, 0, 0, 0, 0), tr = vert(x1, y0, 1, 0, 1, 0),
                    bl = vert(x0, y1, 0, 1, 0, 1), br = vert(x1, y1, 1, 1, 1, 1);
    return {tl, tr, bl, tr, bl, br};
}

// A clear followed in its list by what covers most of it (a pass's quad over all but a margin)
// may leave the covered pixels out; what shows is the same as when the two are drawn as lists of
// their own, whether the cover is copied, blended, has a hole or is another fill.
TEST(TriangleRunsTest, AFillLeavesOutOnlyWhatTheNextCommandSets) {
    constexpr int kW = 90, kH = 70;
    const platform::Rect fill{0, 0, 83, 67};
    struct Cover {
        const char* name;
        std::vector<TriVertex> triangles; // empty: a fill of rect
        platform::Rect rect;
        BlendState blend;
    } covers[] = {
        {"a quad inside it", rectQuad(0, 0, 80, 64), {}, {}},
        {"a quad off its corner", rectQuad(5, 9, 90, 70), {}, {}},
        {"a blended quad",
         rectQuad(0, 0, 80, 64),
         {},
         {true, BlendFactor::SrcAlpha, BlendFactor::InvSrcAlpha}},
        {"one triangle of the quad",
         [] {
             auto q = rectQuad(0, 0, 80, 64);
             q.resize(3);
             return q;
         }(),
         {},
         {}},
        {"a larger fill", {}, {2, 3, 80, 60}, {}},
        {"a small fill", {}, {10, 10, 20, 20}, {}},
    };
    for (const Cover& cover : covers) {
        auto next = [&] {
            return cover.triangles.empty()
                       ? makeFillCommand(cover.rect, 0xFF00FF00u, kW, kH)
                       : makeTriangleCommand(cover.triangles.data(), cover.triangles.size() / 3,
                                             Ref<Texture>{}, std::make_shared<CoordinateColour>(false),
                                             cover.blend, kW, kH);
        };
        std::vector<std::uint32_t> results[2];
        for (int together = 0; together < 2; ++together) {
            std::vector<std::uint32_t>& pixels = results[together];
            pixels.assign(std::size_t(kW) * kH, 0x12345678u);
            const RasterTarget target{pixels.data(), kW, kH, kW};
            DrawList first, second;
            first.push_back(makeFillCommand(fill, 0xFF203040u, kW, kH));
            (together ? first : second).push_back(next());
            rasterizer().execute(target, first);
            if (!second.empty())
                rasterizer().execute(target, second);
        }
        EXPECT_TRUE(results[0] == results[1]) << cover.name;
    }
}

// What a quad sets whatever was there is kept for quads asked again (a post-effect pass's quad comes
// every frame): a quad that differs from one seen before, in its corners, its place or its target,
// gets its own answer, not the one kept for the whole target. Each case is asked right after the
// whole target's quad, then again, then the whole target's quad once more.
TEST(TriangleRunsTest, WhatAQuadSetsIsWorkedOutAgainWhenItDiffers) {
    constexpr int kW = 64, kH = 48;
    auto setArea = [](const std::vector<TriVertex>& quad, int w, int h) {
        auto cmd = makeTriangleCommand(quad.data(), quad.size() / 3, Ref<Texture>{},
                                       std::make_shared<CoordinateColour>(false), BlendState{}, w, h);
        return cmd ? cmd->setArea(w, h) : platform::Rect{-1, -1, -1, -1};
    };
    const std::vector<TriVertex> whole = rectQuad(0, 0, kW, kH);
    struct Case {
        const char* name;
        std::vector<TriVertex> quad;
        int width, height;
        platform::Rect sets;
    } cases[] = {
        {"the whole target", whole, kW, kH, {0, 0, kW, kH}},
        {"a corner pulled in (a notch on the first row)",
         [&] {
             auto q = whole;
             q[0].x += 3.f; // the top left corner, of the first triangle only
             return q;
         }(),
         kW,
         kH,
         {}},
        {"the diagonal opened (the triangles leave a gap)",
         [&] {
             auto q = whole;
             q[3].x -= 2.f, q[3].y += 2.f; // the second triangle's top right corner
             return q;
         }(),
         kW,
         kH,
         {}},
        {"on a narrower target", whole, kW - 8, kH, {0, 0, kW - 8, kH}},
        {"on a shorter target", whole, kW, kH - 5, {0, 0, kW, kH - 5}},
        {"moved down by whole pixels", rectQuad(0, 4, kW, kH), kW, kH, {0, 4, kW, kH}},
        {"the bottom rows left out", rectQuad(0, 0, kW, kH - 7), kW, kH, {0, 0, kW, kH - 7}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(setArea(whole, kW, kH), (platform::Rect{0, 0, kW, kH})) << "before " << c.name;
        EXPECT_EQ(setArea(c.quad, c.width, c.height), c.sets) << c.name;
        EXPECT_EQ(setArea(c.quad, c.width, c.height), c.sets) << c.name << ", asked again";
        EXPECT_EQ(setArea(whole, kW, kH), (platform::Rect{0, 0, kW, kH})) << "after " << c.name;
    }
}

// A pass reads only its textures' pixels: a target among them (or overlapping one) must not be
// written in place, any other memory may be.
TEST(PassSpanProgramTest, MayReadOnlyTheMemoryOfItsTextures) {
    // The texture's rows in the middle of a larger block of memory.
    std::vector<std::uint32_t> memory(64 * 12), other(64);
    auto pass = std::make_shared<PassState>();
    TextureView view;
    view.argb = memory.data() + 64 * 2;
    view.width = 60;
    view.height = 8;
    view.pitchPixels = 64;
    pass->textures = {TextureView{}, view}; // the invalid view reads black, no memory
    const PassSpanProgram program(pass);
    const std::uint32_t* first = view.argb;
    const std::uint32_t* end = first + 64 * 8;
    struct Range {
        const char* what;
        const std::uint32_t* begin;
        const std::uint32_t* end;
        bool read;
    } ranges[] = {
        {"the texture itself", first, end, true},
        {"its last row's padding", end - 2, end, true},
        {"a target around it", first - 16, end + 16, true},
        {"the memory just after it", end, end + 64, false},
        {"another buffer", other.data(), other.data() + other.size(), false},
    };
    for (const Range& r : ranges)
        EXPECT_EQ(program.mayRead(r.begin, r.end), r.read) << r.what;
}

} // namespace
