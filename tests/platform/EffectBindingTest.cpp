// The effect object bound to the software device: pass shaders run over the device's full-target
// quad, pass blend states reach the device and are restored, and sampled textures outlive the
// references the caller drops before the device draws.
#include "GpuTestSupport.h"

#include "platform/gpu/effectbind/DeviceEffect.h"

#include <string>

namespace {

using namespace gputest;

const char* const kInvertEffect = R"(
texture g_Source;
sampler2D SourceSampler = sampler_state
{
    Texture = <g_Source>;
    MinFilter = POINT;
    MagFilter = POINT;
    AddressU = CLAMP;
    AddressV = CLAMP;
};
float g_Alpha = 1.0;
float4 InvertPS(float2 uv : TEXCOORD0, float2 screen : TEXCOORD1) : COLOR0
{
    float4 c = tex2D(SourceSampler, uv);
    return float4(1 - c.rgb, g_Alpha);
}
technique Replace { pass P0 { VertexShader = NULL; PixelShader = compile ps_2_0 InvertPS(); } }
technique Add { pass P0 { PixelShader = compile ps_2_0 InvertPS();
                          AlphaBlendEnable = TRUE; SrcBlend = ONE; DestBlend = ONE; } }
technique Over { pass P0 { PixelShader = compile ps_2_0 InvertPS();
                           AlphaBlendEnable = TRUE; SrcBlend = SRCALPHA; DestBlend = INVSRCALPHA; } }
)";

/// The quad (-0.5, -0.5)-(w-0.5, h-0.5) in vertex format 0x204, both coordinate sets 0..1.
Ref<VertexBuffer> screenQuad(Device& d, int w, int h) {
    const float fw = float(w) - 0.5f, fh = float(h) - 0.5f;
    const float v[4][8] = {{-0.5f, -0.5f, 1, 1, 0, 0, 0, 0},
                           {fw, -0.5f, 1, 1, 1, 0, 1, 0},
                           {-0.5f, fh, 1, 1, 0, 1, 0, 1},
                           {fw, fh, 1, 1, 1, 1, 1, 1}};
    Ref<VertexBuffer> vb;
    EXPECT_EQ(d.createVertexBuffer(sizeof v, kUsageDynamic | kUsageWriteOnly, 0, Pool::Default, vb.put()),
              S_OK);
    void* data = nullptr;
    EXPECT_EQ(vb->lock(0, 0, &data, kLockDiscard), S_OK);
    std::memcpy(data, v, sizeof v);
    vb->unlock();
    return vb;
}

std::unique_ptr<DeviceEffect> compileFor(Device& d, const char* source) {
    std::unique_ptr<DeviceEffect> fx;
    std::string errors;
    const std::string text = source;
    EXPECT_EQ(
        DeviceEffect::createFromMemory(&d, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                                       fx, &errors, "invert.fx"),
        S_OK)
        << errors;
    return fx;
}

void drawQuad(Device& d, VertexBuffer* vb) {
    d.setStreamSource(0, vb, 0, 32);
    d.setFVF(kFvfXyzRhw | kFvfTex2);
    ASSERT_EQ(d.drawPrimitive(PrimitiveType::TriangleStrip, 0, 2), S_OK);
}

struct BindCase {
    const char* technique;
    float alpha;
    std::uint32_t expected; // source pixel 0xFF204060 over a target cleared to 0xFF101010
};

void PrintTo(const BindCase& c, std::ostream* os) {
    *os << c.technique << " alpha " << c.alpha;
}

class EffectBindingTest : public GpuFixture, public ::testing::WithParamInterface<BindCase> {};

TEST_P(EffectBindingTest, PassShaderRunsOverTheQuadWithItsBlendAndTheStateIsRestored) {
    const BindCase& c = GetParam();
    Device& d = makeDevice(4, 2);
    Ref<Texture> source = makeTexture(
        4, 2,
        {0xFF204060, 0xFF204060, 0xFF204060, 0xFF204060, 0xFF204060, 0xFF204060, 0xFF204060, 0xFF204060});
    auto vb = screenQuad(d, 4, 2);
    auto fx = compileFor(d, kInvertEffect);
    ASSERT_TRUE(fx);
    d.clear(0, nullptr, kClearTarget, 0xFF101010, 1.f, 0);
    ASSERT_EQ(fx->setTexture(fx->effect().parameterByName("g_Source"), source.get()), S_OK);
    ASSERT_EQ(fx->effect().setFloat(fx->effect().parameterByName("g_Alpha"), c.alpha), S_OK);
    ASSERT_EQ(fx->effect().setTechnique(fx->effect().techniqueByName(c.technique)), S_OK);
    unsigned passes = 0;
    ASSERT_EQ(fx->effect().begin(&passes, 0), S_OK);
    ASSERT_EQ(passes, 1u);
    fx->effect().beginPass(0);
    drawQuad(d, vb.get());
    fx->effect().endPass();
    fx->effect().end();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(backPixel(x, y), c.expected) << x << "," << y;

    // end() put the fixed pipeline and the blend states back: an untextured quad is opaque white.
    EXPECT_EQ(d.renderState(RenderState::AlphaBlendEnable), 0u);
    drawQuad(d, vb.get());
    EXPECT_EQ(backPixel(1, 1), 0xFFFFFFFFu);
}

INSTANTIATE_TEST_SUITE_P(Techniques, EffectBindingTest,
                         ::testing::Values(BindCase{"Replace", 1.f, 0xFFDFBF9F},
                                           // (0xDF, 0xBF, 0x9F) + (0x10, 0x10, 0x10); alpha 1 + 1 saturates.
                                           BindCase{"Add", 1.f, 0xFFEFCFAF},
                                           // Half of the shader's colour over half of the target's.
                                           BindCase{"Over", 0.5f, 0xBF786858}));

TEST_F(GpuFixture, SampledTextureOutlivesTheCallersReferencesUntilTheDrawLands) {
    Device& d = makeDevice(2, 1);
    Ref<Texture> source = makeTexture(2, 1, {0xFF000000, 0xFFFFFFFF});
    auto vb = screenQuad(d, 2, 1);
    auto fx = compileFor(d, kInvertEffect);
    ASSERT_TRUE(fx);
    ShaderEffect& se = fx->effect();
    fx->setTexture(se.parameterByName("g_Source"), source.get());
    se.setTechnique(se.techniqueByName("Replace"));
    se.begin(nullptr, 0);
    se.beginPass(0);
    drawQuad(d, vb.get());
    se.endPass();
    se.end();
    // Every reference but the queued draw's goes before the device rasterises.
    fx->setTexture(se.parameterByName("g_Source"), nullptr);
    source.reset();
    fx.reset();
    EXPECT_EQ(backPixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(backPixel(1, 0), 0xFF000000u);
}

} // namespace
