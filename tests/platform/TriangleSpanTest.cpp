// The triangle command's spans: the coordinates a pixel program sees across chunks, rows and
// triangles, its output written in place or through a buffer, and which memory a pass reads.
#include "platform/gpu/Raster.h"
#include "platform/gpu/effectbind/DeviceEffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace platform::gpu;

namespace {

/// Writes the bits of one interpolated coordinate (0 u0, 1 v0, 2 u1, 3 v1) as the pixel.
class CoordinateBits final : public SpanProgram {
public:
    CoordinateBits(int which, bool readsTarget) : which_(which), readsTarget_(readsTarget) {}
    void runSpan(const SpanInput& s, std::uint32_t* out) const override {
        const float* in[4] = {s.u0, s.v0, s.u1, s.v1};
        for (int i = 0; i < s.count; ++i)
            std::memcpy(&out[i], &in[which_][i], 4);
    }
    unsigned inputsRead() const override { return 1u << which_; }
    bool mayRead(const std::uint32_t*, const std::uint32_t*) const override { return readsTarget_; }

private:
    int which_ = 0;
    bool readsTarget_ = true;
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

class TriangleSpanTest : public ::testing::TestWithParam<SpanCase> {
protected:
    void TearDown() override { rasterizer().setWorkerCount(0); }
};

// Each coordinate of each pixel is the triangle's plane at the pixel's centre, whether it varies
// along the row or only from row to row (and so may be kept from one chunk or triangle to the next
// only while it is the same), and the output lands the same through the buffer and in place,
// touching no pixel outside the triangles.
TEST_P(TriangleSpanTest, CoordinatesFollowEachTriangleAndLandTheSameInPlace) {
    const SpanCase& c = GetParam();
    rasterizer().setWorkerCount(c.workers);
    const std::size_t triangles = c.vertices.size() / 3;
    constexpr std::uint32_t kUntouched = 0xFFFFFFFFu; // a NaN: never an interpolated coordinate
    for (int which = 0; which < 4; ++which) {
        std::vector<std::uint32_t> results[2];
        for (int inPlace = 0; inPlace < 2; ++inPlace) {
            std::vector<std::uint32_t>& pixels = results[inPlace];
            pixels.assign(std::size_t(c.width) * std::size_t(c.height), kUntouched);
            RasterTarget target{pixels.data(), c.width, c.height, c.width};
            DrawList list;
            list.push_back(makeTriangleCommand(c.vertices.data(), triangles, Ref<Texture>{},
                                               std::make_shared<CoordinateBits>(which, inPlace == 0),
                                               BlendState{}, c.width, c.height));
            rasterizer().execute(target, list);
        }
        EXPECT_TRUE(results[0] == results[1]) << "coordinate " << which << ": in place differs";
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
