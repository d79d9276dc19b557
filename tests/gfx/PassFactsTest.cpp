// The pass analyses' answers kept for the post-effect passes: a pass that differs from one asked
// before in its program, a constant, the slot, its texture's size or the coordinates' ranges gets
// the analysis's own answer, not the one kept for the other.
#include "gfx/PassFacts.h"
#include "platform/EffectTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

namespace {

using namespace effecttest;
namespace gpu = platform::gpu;

const char* const kHeader = R"(
texture g_Textur_SRC;
texture g_Textur_ORG;
float g_Float_Param1;
sampler2D Src = sampler_state { Texture = <g_Textur_SRC>; MinFilter = POINT; MagFilter = POINT; AddressU = CLAMP; AddressV = CLAMP; };
sampler2D Org = sampler_state { Texture = <g_Textur_ORG>; MinFilter = POINT; MagFilter = POINT; AddressU = CLAMP; AddressV = CLAMP; };
)";

/// The state of the first pass of a post effect whose pixel shader has the given body, with noise
/// pictures of 16 x 16 as its source and original and g_Float_Param1 set.
class Pass {
public:
    Pass(const char* body, float param1) : src(noiseImage(16, 16, 1)), org(noiseImage(16, 16, 2)) {
        const std::string source =
            std::string(kHeader) + "float4 PS(float2 uv : TEXCOORD0) : COLOR0 {" + body +
            "}\ntechnique RenderPost { pass P0 { PixelShader = compile ps_2_0 PS(); } }\n";
        std::string errors;
        fx = compile(source, &errors);
        EXPECT_TRUE(fx) << errors;
        if (!fx)
            return;
        fx->setTexture(fx->parameterByName("g_Textur_SRC"), &src);
        fx->setTexture(fx->parameterByName("g_Textur_ORG"), &org);
        fx->setTechnique(fx->techniqueByName("RenderPost"));
        state = with(param1);
    }
    /// The pass's state with g_Float_Param1 set to param1 (the same program).
    std::shared_ptr<const gpu::PassState> with(float param1) {
        fx->setFloat(fx->parameterByName("g_Float_Param1"), param1);
        unsigned passes = 0;
        fx->begin(&passes, 0);
        fx->beginPass(0);
        auto s = fx->activePass();
        fx->endPass();
        fx->end();
        return s;
    }
    const Image src, org;
    std::unique_ptr<ShaderEffect> fx;
    std::shared_ptr<const gpu::PassState> state;
};

std::array<gpu::TexCoordRange, 4> coords(double lo, double hi) {
    return {{{lo, hi}, {lo, hi}, {lo, hi}, {lo, hi}}};
}

TEST(PassFactsTest, APassThatDiffersInWhatTheAnswerFollowsFromIsAnsweredAnew) {
    const char* mix = "return lerp(tex2D(Org, uv), tex2D(Src, uv * 0.5), g_Float_Param1);";
    Pass mixed(mix, 0.5f);
    const std::shared_ptr<const gpu::PassState> unmixed = mixed.with(0.f);
    const Pass other("return lerp(tex2D(Org, uv * 0.5), tex2D(Src, uv), g_Float_Param1);", 0.5f);
    ASSERT_TRUE(mixed.state && unmixed && other.state);
    ASSERT_EQ(unmixed->program, mixed.state->program);
    const gpu::PassState narrower = [&] {
        gpu::PassState p = *mixed.state;
        for (gpu::TextureView& v : p.textures)
            v.width = 8;
        return p;
    }();
    struct Case {
        const char* name;
        const gpu::PassState& pass;
        std::size_t slot;
        std::array<gpu::TexCoordRange, 4> inputs;
    } cases[] = {
        {"the pass first asked", *mixed.state, 0, coords(0, 1)},
        {"a constant that leaves the source out", *unmixed, 0, coords(0, 1)},
        {"another program", *other.state, 0, coords(0, 1)},
        {"the other slot", *mixed.state, 1, coords(0, 1)},
        {"a narrower texture", narrower, 0, coords(0, 1)},
        {"coordinates over a part", *mixed.state, 0, coords(0, 0.25)},
    };
    // The answers differ from the first pass's, or the case would show nothing.
    for (std::size_t i = 1; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const bool shapes = gpu::samplersShapingColour(c.pass) != gpu::samplersShapingColour(cases[0].pass);
        const bool reads = gpu::texelsSampled(c.pass, c.slot, c.inputs) !=
                           gpu::texelsSampled(cases[0].pass, cases[0].slot, cases[0].inputs);
        EXPECT_TRUE(shapes || reads) << c.name;
    }
    PassFacts facts;
    const Case& first = cases[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Case* asked : {&first, &c, &c, &first}) {
            EXPECT_EQ(facts.shapingColour(asked->pass), gpu::samplersShapingColour(asked->pass));
            EXPECT_EQ(facts.texelsSampled(asked->pass, asked->slot, asked->inputs),
                      gpu::texelsSampled(asked->pass, asked->slot, asked->inputs));
        }
    }
    // Asked again, every answer was kept: each was worked out once.
    const int worked = facts.worked();
    for (const Case& c : cases) {
        facts.shapingColour(c.pass);
        facts.texelsSampled(c.pass, c.slot, c.inputs);
    }
    EXPECT_EQ(facts.worked(), worked);
}

} // namespace
