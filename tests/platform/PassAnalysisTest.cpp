// Which textures can change what a pass draws, read from its program with the parameters of the
// moment: a texture mixed in by a weight of 0 does not, unless the factor could be infinite or NaN.
#include "EffectTestSupport.h"

#include "platform/gpu/effect/PassAnalysis.h"

#include <array>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace effecttest;

const char* const kHeader = R"(
texture g_Textur_SRC;
texture g_Textur_ORG;
float g_Float_Param1;
float g_Float_Param2;
sampler2D Src = sampler_state { Texture = <g_Textur_SRC>; MinFilter = LINEAR; MagFilter = LINEAR; };
sampler2D Org = sampler_state { Texture = <g_Textur_ORG>; MinFilter = POINT; MagFilter = POINT; };
)";

// A post effect made from a pixel shader body (after kHeader and extra declarations), with noise
// pictures of size x size as its source and original and its two parameters set, its first pass
// begun; the pass is ended again when the fixture goes.
class BegunPass {
public:
    explicit BegunPass(int size) : src(noiseImage(size, size, 1)), org(noiseImage(size, size, 2)) {}
    ~BegunPass() {
        if (begun_) {
            fx->endPass();
            fx->end();
        }
    }

    void begin(const char* declarations, const char* body, float float1, float float2) {
        const std::string source =
            std::string(kHeader) + declarations +
            "float4 PS(float2 uv : TEXCOORD0, float2 full : TEXCOORD1) : COLOR0 {" + body +
            "}\ntechnique RenderPost { pass P0 { PixelShader = compile ps_2_0 PS(); } }\n";
        std::string errors;
        fx = compile(source, &errors);
        ASSERT_TRUE(fx) << errors;
        fx->setTexture(fx->parameterByName("g_Textur_SRC"), &src);
        fx->setTexture(fx->parameterByName("g_Textur_ORG"), &org);
        fx->setFloat(fx->parameterByName("g_Float_Param1"), float1);
        fx->setFloat(fx->parameterByName("g_Float_Param2"), float2);
        ASSERT_EQ(fx->setTechnique(fx->techniqueByName("RenderPost")), 0);
        unsigned passes = 0;
        ASSERT_EQ(fx->begin(&passes, 0), 0);
        ASSERT_EQ(fx->beginPass(0), 0);
        begun_ = true;
        pass = fx->activePass();
        ASSERT_TRUE(pass);
    }

    /// Whether the pass's texture slot holds the source or the original.
    bool holdsSrc(std::size_t slot) const { return pass->textures[slot].argb == src.pixels.data(); }
    bool holdsOrg(std::size_t slot) const { return pass->textures[slot].argb == org.pixels.data(); }

    const Image src, org;
    std::unique_ptr<ShaderEffect> fx;
    std::shared_ptr<const platform::gpu::PassState> pass;

private:
    bool begun_ = false;
};

struct ShapingCase {
    const char* label;
    const char* body; // the pixel shader's statements; uv and full are its two coordinate sets
    float float1;
    float float2;
    bool src; // whether the source texture can change the colour
    bool org;
};

void PrintTo(const ShapingCase& c, std::ostream* os) {
    *os << c.label;
}

class PassAnalysisTest : public ::testing::TestWithParam<ShapingCase> {};

TEST_P(PassAnalysisTest, NamesTheTexturesThatCanChangeTheColour) {
    const ShapingCase& c = GetParam();
    BegunPass run(4);
    ASSERT_NO_FATAL_FAILURE(run.begin("", c.body, c.float1, c.float2));
    const std::uint64_t shaping = platform::gpu::samplersShapingColour(*run.pass);
    bool readsSrc = false, readsOrg = false;
    for (std::size_t slot = 0; slot < run.pass->textures.size(); ++slot) {
        const bool bit = (shaping >> slot) & 1u;
        readsSrc = readsSrc || (bit && run.holdsSrc(slot));
        readsOrg = readsOrg || (bit && run.holdsOrg(slot));
    }
    EXPECT_EQ(readsSrc, c.src);
    EXPECT_EQ(readsOrg, c.org);
}

INSTANTIATE_TEST_SUITE_P(
    Shaping, PassAnalysisTest,
    ::testing::Values(
        ShapingCase{"a copy of the source", "return tex2D(Src, uv);", 0.f, 0.f, true, false},
        ShapingCase{"a mix at weight 0 shows only the original",
                    "float4 o = tex2D(Org, full); return float4(lerp(o.rgb, tex2D(Src, uv).rgb, "
                    "saturate(g_Float_Param1)), 1.0);",
                    0.f, 0.f, false, true},
        ShapingCase{"a mix at weight 0.5 shows both",
                    "float4 o = tex2D(Org, full); return float4(lerp(o.rgb, tex2D(Src, uv).rgb, "
                    "saturate(g_Float_Param1)), 1.0);",
                    0.5f, 0.f, true, true},
        ShapingCase{"the source scaled by a weight of 0", "return tex2D(Src, uv) * g_Float_Param1;", 0.f, 0.f,
                    false, false},
        ShapingCase{"a weight of 0 on a quotient that may be infinite",
                    "return tex2D(Src, uv) / g_Float_Param2 * g_Float_Param1;", 0.f, 0.f, true, false},
        ShapingCase{"a fade value of 0 that the shader does not use as a weight",
                    "float4 c = tex2D(Src, uv); float g = dot(c.rgb, float3(0.3, 0.6, 0.1)); "
                    "return float4(lerp(g.xxx, c.rgb, g_Float_Param1), c.a);",
                    0.f, 0.f, true, false},
        ShapingCase{"a branch chosen by a parameter",
                    "return g_Float_Param1 > 0.5 ? tex2D(Src, uv) : tex2D(Org, full);", 0.f, 0.f, false,
                    true}));

// The texels a pass may read of a texture, from its program and the range of its texture
// coordinates: what a post-effect pass needs of a stage that drew into part of its target.
struct ReachCase {
    const char* label;
    const char* body; // reads Src (bilinear, wrapping), Clamped (bilinear, clamping) or Org (nearest)
    double lo;        // u0 and v0 run from lo to hi; u1 and v1 over the whole texture
    double hi;
    float float1;
    platform::Rect texels; // of the 16 x 16 source
};

void PrintTo(const ReachCase& c, std::ostream* os) {
    *os << c.label;
}

class TexelReachTest : public ::testing::TestWithParam<ReachCase> {};

TEST_P(TexelReachTest, BoundsTheTexelsAPassMayRead) {
    const ReachCase& c = GetParam();
    BegunPass run(16);
    ASSERT_NO_FATAL_FAILURE(run.begin(
        "sampler2D Clamped = sampler_state { Texture = <g_Textur_SRC>; MinFilter = LINEAR; MagFilter = "
        "LINEAR; AddressU = CLAMP; AddressV = CLAMP; };\n",
        c.body, c.float1, 0.f));
    const std::array<platform::gpu::TexCoordRange, 4> inputs{
        {{c.lo, c.hi}, {c.lo, c.hi}, {0.0, 1.0}, {0.0, 1.0}}};
    platform::Rect texels{};
    for (std::size_t slot = 0; slot < run.pass->textures.size(); ++slot)
        if (run.holdsSrc(slot) || run.holdsOrg(slot)) {
            const platform::Rect r = platform::gpu::texelsSampled(*run.pass, slot, inputs);
            if (!r.empty())
                texels = r;
        }
    EXPECT_EQ(texels, c.texels) << texels.left << "," << texels.top << " - " << texels.right << ","
                                << texels.bottom;
}

INSTANTIATE_TEST_SUITE_P(
    Reach, TexelReachTest,
    ::testing::Values(ReachCase{"a quarter, bilinear and clamped: one neighbour more",
                                "return tex2D(Clamped, uv);",
                                0.0,
                                0.5,
                                0.f,
                                {0, 0, 9, 9}},
                      ReachCase{"nearest texels inside the texture, wrapping",
                                "return tex2D(Org, uv);",
                                0.25,
                                0.5,
                                0.f,
                                {3, 3, 9, 9}},
                      ReachCase{"coordinates kept inside a part",
                                "return tex2D(Clamped, min(uv, 0.25));",
                                0.0,
                                1.0,
                                0.f,
                                {0, 0, 5, 5}},
                      ReachCase{"taps beyond the edge clamp to it",
                                "return tex2D(Clamped, uv + float2(0.25, -0.5));",
                                0.0,
                                0.5,
                                0.f,
                                {3, 0, 13, 1}},
                      ReachCase{"a neighbour beyond the edge wraps: all of it",
                                "return tex2D(Src, uv);",
                                0.0,
                                0.5,
                                0.f,
                                {0, 0, 16, 16}},
                      ReachCase{"coordinates that may be infinite: all of it",
                                "return tex2D(Clamped, uv / g_Float_Param1);",
                                0.0,
                                0.5,
                                0.f,
                                {0, 0, 16, 16}},
                      ReachCase{
                          "no texture read", "return float4(g_Float_Param1, 0, 0, 1);", 0.0, 1.0, 0.f, {}}));

struct UnitCase {
    const char* label;
    const char* body;
    bool rgb; // whether the colour's red, green and blue end near 0..1
    bool alpha;
};

void PrintTo(const UnitCase& c, std::ostream* os) {
    *os << c.label;
}

class NearUnitTest : public ::testing::TestWithParam<UnitCase> {};

// Which output channels the analysis finds within a hair of 0..1 whatever the parameters (the
// pass's own values do not count), so that their rounding to 8 bits may go without the clamp.
TEST_P(NearUnitTest, FindsTheChannelsThatEndNearTheUnitRange) {
    const UnitCase& c = GetParam();
    BegunPass run(4);
    ASSERT_NO_FATAL_FAILURE(run.begin("", c.body, 0.5f, 0.5f));
    const platform::gpu::PixelProgram& program = *run.pass->program;
    const std::vector<bool> near = platform::gpu::registersNearUnitRange(program);
    auto nearUnit = [&](int channel) {
        const std::size_t r = program.output[std::size_t(channel)];
        return r < near.size() && near[r];
    };
    EXPECT_EQ(nearUnit(0), c.rgb);
    EXPECT_EQ(nearUnit(1), c.rgb);
    EXPECT_EQ(nearUnit(2), c.rgb);
    EXPECT_EQ(nearUnit(3), c.alpha);
}

INSTANTIATE_TEST_SUITE_P(
    Unit, NearUnitTest,
    ::testing::Values(
        UnitCase{"texels", "return tex2D(Src, uv);", true, true},
        UnitCase{"a lerp by a saturated parameter",
                 "float4 o = tex2D(Org, full); return float4(lerp(o.rgb, tex2D(Src, uv).rgb, "
                 "saturate(g_Float_Param1)), 1.0);",
                 true, true},
        UnitCase{"a lerp of lerps",
                 "float4 o = tex2D(Org, full); float4 s = tex2D(Src, uv); "
                 "return lerp(lerp(o, s, saturate(g_Float_Param1)), s.wzyx, saturate(uv.x));",
                 true, true},
        UnitCase{
            "a lerp by a parameter that may lie outside 0..1",
            "float4 o = tex2D(Org, full); return float4(lerp(o.rgb, tex2D(Src, uv).rgb, g_Float_Param1), "
            "o.a);",
            false, true},
        UnitCase{
            "a lerp from a value beyond 1",
            "float4 o = tex2D(Org, full); return lerp(o + 0.5, tex2D(Src, uv), saturate(g_Float_Param1));",
            false, false},
        UnitCase{"weights adding up to 1", "return tex2D(Src, uv) * 0.25 + tex2D(Org, full) * 0.75;", true,
                 true},
        UnitCase{"weights adding up to more than 1", "return tex2D(Src, uv) * 0.5 + tex2D(Org, full) * 0.75;",
                 false, false},
        UnitCase{"a texel scaled by a parameter", "return tex2D(Src, uv) * g_Float_Param1;", false, false},
        UnitCase{"saturated", "return saturate(tex2D(Src, uv) * g_Float_Param1 - full.x);", true, true},
        UnitCase{"a difference", "return tex2D(Src, uv) - tex2D(Org, full);", false, false}),
    [](const auto& info) {
        std::string n = info.param.label;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

} // namespace
