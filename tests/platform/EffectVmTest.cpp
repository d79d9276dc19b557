// The pixel VM: sampling rules, shaders against plain C++ reference computations on small
// images, spans longer than one chunk, threads, and blending.
#include "EffectTestSupport.h"

#include "platform/base/Types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <thread>

using namespace effecttest;
using platform::alphaOf;
using platform::blueOf;
using platform::colorFromFloats;
using platform::greenOf;
using platform::redOf;
using platform::gpu::BlendFactor;
using platform::gpu::BlendState;

namespace {

// ---- sampling -------------------------------------------------------------------------------

struct SampleCase {
    const char* filter;
    const char* address; // nullptr: no sampler states at all (the defaults)
    // Texel centres of the two-texel texture lie at u 0.25 and 0.75. LINEAR at 0.375 gives 0.375 *
    // 2 - 0.5 = 0.25 of the way from black to white, 63.75 and so 0x40. At u 0, WRAP blends with
    // the white texel from the other end and gives 0x80, where CLAMP stays black.
    float u;
    std::uint32_t want;
};

constexpr std::uint32_t kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu;
// Stands for a coordinate that is no number, in the sampling table and in the wide kernel inputs;
// the table expects a clamped NaN to read the first texel.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// A 2 x 1 texture: black on the left, white on the right; v is always the middle row.
const SampleCase kSamples[] = {
    {"POINT", "CLAMP", 0.1f, kBlack},      {"POINT", "CLAMP", 0.9f, kWhite},
    {"POINT", "CLAMP", 1.7f, kWhite},      {"POINT", "CLAMP", -0.3f, kBlack},
    {"POINT", "WRAP", 1.2f, kBlack},       {"POINT", "WRAP", -0.2f, kWhite},
    {"POINT", "MIRROR", 1.2f, kWhite},     {"POINT", "MIRROR", 1.7f, kBlack},
    {"POINT", "BORDER", 1.5f, 0x00000000}, {"LINEAR", "CLAMP", 0.5f, 0xFF808080u},
    {"LINEAR", "CLAMP", 0.25f, kBlack},    {"LINEAR", "CLAMP", 0.375f, 0xFF404040u},
    {"LINEAR", "CLAMP", 0.0f, kBlack},     {"LINEAR", "WRAP", 0.0f, 0xFF808080u},
    {"LINEAR", "CLAMP", kNaN, kBlack},     {"LINEAR", "CLAMP", 1e30f, kWhite},
    {"POINT", "WRAP", -1e30f, kBlack},     {nullptr, nullptr, 1.2f, kBlack},
};

class EffectSampling : public ::testing::TestWithParam<SampleCase> {};

TEST_P(EffectSampling, FollowsFilterAndAddressMode) {
    const SampleCase& c = GetParam();
    std::string states;
    // The row without a filter leaves the sampler with nothing but its texture. Its u of 1.2 must
    // read black, which takes both wrapping (1.2 becomes 0.2) and point filtering: clamping would
    // give white and linear filtering a dark grey.
    if (c.filter)
        states = std::string(" MinFilter = ") + c.filter + "; MagFilter = " + c.filter +
                 "; AddressU = " + c.address + "; AddressV = " + c.address + ";";
    std::string err;
    auto fx = compile("texture t; sampler2D s = sampler_state { Texture = <t>;" + states +
                          " };\nfloat4 PS(float2 uv : TEXCOORD0) : COLOR0 { return tex2D(s, uv); }\n"
                          "technique T { pass P { PixelShader = compile ps_2_0 PS(); } }",
                      &err);
    ASSERT_TRUE(fx) << err;
    Image tex(2, 1, {kBlack, kWhite});
    fx->setTexture(fx->parameterByName("t"), &tex);
    // v 0.5 is the centre of the single row, so linear filtering has nothing to blend vertically
    // and the colour depends on u alone.
    auto got = shade(*fx, {{c.u, 0.5f, 0, 0}});
    EXPECT_TRUE(colorNear(got[0], c.want, 0)) << "u = " << c.u;
}

// The index leads the name because several rows share a filter and address mode, and GoogleTest
// needs a unique name for each instance.
INSTANTIATE_TEST_SUITE_P(Vm, EffectSampling, ::testing::ValuesIn(kSamples), [](const auto& info) {
    const SampleCase& c = info.param;
    return std::to_string(info.index) + "_" +
           (c.filter ? std::string(c.filter) + "_" + c.address : "Defaults");
});

// The shader adds half blue to what it reads. The blue 0x80 (127.5 rounded up) proves that the
// shader ran, and the alpha 0xFF can come only from the texture read, since the added alpha is 0.
TEST(EffectSampling, UnboundTextureReadsOpaqueBlack) {
    auto fx =
        compile("texture t; sampler2D s = sampler_state { Texture = <t>; };\n"
                "float4 PS(float2 uv : TEXCOORD0) : COLOR0 { return tex2D(s, uv) + float4(0, 0, 0.5, 0); }\n"
                "technique T { pass P { PixelShader = compile ps_2_0 PS(); } }");
    ASSERT_TRUE(fx);
    EXPECT_EQ(shade(*fx, {{0.5f, 0.5f, 0, 0}})[0], 0xFF000080u);
}

TEST(EffectSampling, PixelsSampledTogetherGetTheFloatsOfPixelsSampledAlone) {
    // A 32 x 16 picture of distinct texels; one chunk of positions that mixes runs along a row
    // (read with plain loads), runs at half a texel a step (an enlargement), runs on the centres
    // of a row or a column, scattered reads, reads on texel centres, reads over the edges and NaN.
    constexpr int W = 32, H = 16;
    std::vector<std::uint32_t> px(W * H);
    // The cast keeps the low 32 bits of the product. The OR sets the lowest alpha bit, so no texel
    // has alpha 0 and the fourth channel is never trivially equal.
    for (std::size_t i = 0; i < px.size(); ++i)
        px[i] = std::uint32_t(i * 2654435761u) | 0x01000000u;
    platform::gpu::TextureView view;
    view.argb = px.data();
    view.width = W;
    view.height = H;
    view.pitchPixels = W;
    constexpr int n = platform::gpu::SpanScratch::kLanes;
    std::vector<float> u(n), v(n);
    for (int i = 0; i < n; ++i) {
        // Each eight neighbouring lanes form a group with one access pattern, and the pattern
        // changes from group to group, so a single call has to switch between its ways of reading.
        const int group = i / 8, k = i % 8;
        switch (group % 9) {
        case 0: // along a row, one texel apart, between centres
            // Less the half texel to the centre, group 0 starts at 3.3 - 0.5 = 2.8, which linear
            // filtering blends from texels 2 and 3 with weights 0.2 and 0.8. The following lanes
            // keep these weights and move on by one texel.
            u[i] = (3.3f + k + group) / W, v[i] = (group % 12 + 0.7f) / H;
            break;
        case 1: // along a row on texel centres
            u[i] = (1.5f + k + group) / W, v[i] = (group % 12 + 0.5f) / H;
            break;
        case 2: // scattered, on centres and between them
            // Steps of five texels, wrapped at the row's end, keep neighbouring lanes apart: group
            // 2 reads columns 2, 7, 12, 17, 22, 27, 0 and 5. Odd groups sit on column centres,
            // even ones beside them.
            u[i] = ((k * 5 + group) % W + (group % 2 ? 0.5f : 0.1f)) / W;
            v[i] = ((k * 3 + group) % H + 0.5f) / H;
            break;
        case 3: // some over the edges
            // Lane 0 has u -0.2 and v 1.1, lane 7 has u 1.06 and v -0.02. The ends of the group
            // leave the texture while its middle stays inside, so lanes that need the address mode
            // sit beside lanes that don't.
            u[i] = -0.2f + 0.18f * k, v[i] = 1.1f - 0.16f * k;
            break;
        case 4: // along a row, half a texel apart, between rows
            u[i] = (2.1f + 0.5f * k + group % 7) / W, v[i] = (group % 12 + 0.9f) / H;
            break;
        case 5: // along a row, half a texel apart, on the centre of a row, up to the last texel
            // Lane 7 lands at 32 - 1.1 - 0.5 = 30.4, between texels 30 and 31. The right neighbour
            // is thus the last texel of the row, and a read one further would run past it.
            u[i] = (W - 4.6f + 0.5f * k) / W, v[i] = (group % 14 + 0.5f) / H;
            break;
        case 6: // along a row between centres, on the centre of a row
            u[i] = (4.25f + k + group % 5) / W, v[i] = (H - 1.5f) / H;
            break;
        case 7: // down a column on the centre of a column, scattered rows
            // The rows go 0, 5, 10, 0, 5, 10, 0, 5, each with 0.3 of the row below mixed in, while
            // the column stays on its centre and needs no horizontal blend.
            u[i] = (7.5f + group % 3) / W, v[i] = ((k * 5) % (H - 1) + 0.8f) / H;
            break;
        default:
            // Just one lane of the group is NaN, so its seven neighbours show whether it disturbs
            // them.
            u[i] = k == 3 ? kNaN : 0.3f + 0.01f * k, v[i] = 0.6f;
            break;
        }
    }
    for (const char* filter : {"point", "linear"}) {
        platform::gpu::SamplerState state;
        state.minFilter = state.magFilter =
            filter[0] == 'p' ? platform::gpu::TextureFilter::Point : platform::gpu::TextureFilter::Linear;
        for (auto mode : {platform::gpu::TextureAddress::Clamp, platform::gpu::TextureAddress::Wrap}) {
            state.addressU = state.addressV = mode;
            // Both buffers hold the channels one after another, n floats each: channel c of pixel
            // i is at c * n + i. The single-pixel calls below write to the same places, so the two
            // can be compared index by index.
            std::vector<float> together(4 * n), alone(4 * n);
            platform::gpu::sampleTexture(view, state, n, u.data(), v.data(), &together[0], &together[n],
                                         &together[2 * n], &together[3 * n]);
            for (int i = 0; i < n; ++i)
                platform::gpu::sampleTexture(view, state, 1, &u[i], &v[i], &alone[i], &alone[n + i],
                                             &alone[2 * n + i], &alone[3 * n + i]);
            // The bytes are compared rather than the values: a NaN then equals the same NaN, while
            // -0 against +0 or a difference in the last bit fails, which a comparison of rounded
            // colours would let through.
            for (int i = 0; i < 4 * n; ++i)
                ASSERT_EQ(std::memcmp(&together[i], &alone[i], sizeof(float)), 0)
                    << filter << " address " << int(mode) << ", pixel " << i % n << ", channel " << i / n
                    << ": " << together[i] << " against " << alone[i];
        }
    }
}

// ---- reference computations -----------------------------------------------------------------

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
};
// Dividing by 255 maps a channel byte to 0..1, the range in which the shader sees it, so the
// references can repeat the shader's arithmetic directly.
Rgba unpack(std::uint32_t c) {
    return {redOf(c) / 255.f, greenOf(c) / 255.f, blueOf(c) / 255.f, alphaOf(c) / 255.f};
}
// colorFromFloats takes alpha first, unlike the member order of Rgba.
std::uint32_t pack(const Rgba& c) {
    return colorFromFloats(c.a, c.r, c.g, c.b);
}

// Row by row, so pixel (x, y) is at y * w + x, the index the tests use on the result. At a texel
// centre linear filtering gives the texel itself, which is why the references can read whole
// texels.
std::vector<Coords> pixelCentres(int w, int h) {
    std::vector<Coords> at;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            at.push_back({(x + 0.5f) / w, (y + 0.5f) / h, (x + 0.5f) / w, (y + 0.5f) / h});
    return at;
}

// The nine weights add up to 16, so dividing by 16 keeps the brightness: a plain colour comes out
// unchanged.
const char* const kBlur = R"(
texture g_Src;
float2 g_Taps[9];
static const float kW[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
sampler2D Src = sampler_state { Texture = <g_Src>; MinFilter = LINEAR; MagFilter = LINEAR; AddressU = CLAMP; AddressV = CLAMP; };
float4 Blur(float2 uv : TEXCOORD0) : COLOR0 {
    float4 sum = 0;
    for (int i = 0; i < 9; i++) sum += tex2D(Src, uv + g_Taps[i]) * (kW[i] / 16);
    return sum;
}
technique RenderPost { pass P0 { PixelShader = compile ps_2_0 Blur(); } }
)";

TEST(EffectReference, NineTapBlurMatchesPlainComputation) {
    // 23 x 9 pixels in one span: more than one VM chunk.
    const int w = 23, h = 9;
    Image src = noiseImage(w, h, 7);
    auto fx = compile(kBlur);
    ASSERT_TRUE(fx);
    std::vector<platform::Vec4> taps;
    // The order must match kW in the shader: tap (dy + 1) * 3 + dx + 1, so the centre tap is
    // number 4 and meets the weight 4. Offsets are whole texels in texture coordinates; the last
    // two components are filler, as g_Taps holds float2.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            taps.push_back({float(dx) / w, float(dy) / h, 0, 0});
    ASSERT_EQ(fx->setVectorArray(fx->parameterByName("g_Taps"), taps.data(), 9), 0);
    fx->setTexture(fx->parameterByName("g_Src"), &src);
    auto got = shade(*fx, pixelCentres(w, h));
    const float weights[3] = {1, 2, 1};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            Rgba sum;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    // Clamping the indices repeats the border texels, as the CLAMP address mode of
                    // the shader's sampler does.
                    Rgba t = unpack(src.at(std::clamp(x + dx, 0, w - 1), std::clamp(y + dy, 0, h - 1)));
                    // The 3 x 3 weights are the product of a row and a column of 1, 2, 1: the
                    // centre gets 2 * 2 / 16 = 0.25 and a corner 1 / 16.
                    float k = weights[dx + 1] * weights[dy + 1] / 16.f;
                    sum = {sum.r + t.r * k, sum.g + t.g * k, sum.b + t.b * k, sum.a + t.a * k};
                }
            }
            // One step of difference per channel is allowed, since the two sums may round
            // differently.
            ASSERT_TRUE(colorNear(got[std::size_t(y * w + x)], pack(sum))) << x << "," << y;
        }
    }
}

TEST(EffectReference, SaturationMatchesPlainComputation) {
    const int w = 6, h = 5;
    Image src = noiseImage(w, h, 11);
    auto fx = compile(R"(
texture g_Src;
float g_Saturation = 1;
sampler2D Src = sampler_state { Texture = <g_Src>; };
float4 Saturate(float2 uv : TEXCOORD0) : COLOR0 {
    float4 c = tex2D(Src, uv);
    float grey = dot(c.rgb, float3(0.299, 0.587, 0.114));
    c.rgb = lerp(grey.xxx, c.rgb, g_Saturation);
    return c;
}
technique RenderPost { pass P0 { PixelShader = compile ps_2_0 Saturate(); } }
)");
    ASSERT_TRUE(fx);
    fx->setTexture(fx->parameterByName("g_Src"), &src);
    // 0 leaves plain grey, 0.3 lies between grey and the picture, and 1.6 goes beyond the
    // picture's own colours. The effect is compiled once, so each new value must reach the next
    // begin and pass.
    for (float s : {0.f, 0.3f, 1.6f}) {
        fx->setFloat(fx->parameterByName("g_Saturation"), s);
        auto got = shade(*fx, pixelCentres(w, h));
        for (int i = 0; i < w * h; ++i) {
            Rgba c = unpack(src.pixels[std::size_t(i)]);
            float grey = c.r * 0.299f + c.g * 0.587f + c.b * 0.114f;
            // This is lerp written out: grey + (c - grey) * s. Alpha stays as read because the
            // shader replaces just rgb.
            Rgba want{grey + (c.r - grey) * s, grey + (c.g - grey) * s, grey + (c.b - grey) * s, c.a};
            ASSERT_TRUE(colorNear(got[std::size_t(i)], pack(want))) << "saturation " << s << " pixel " << i;
        }
    }
}

// The blend weight 0.25 is never set here: it comes from the initial value of g_Float_Param1 in
// the source, so the test also depends on that value being applied.
TEST(EffectReference, LerpWithOriginalReadsBothCoordinateSets) {
    const int w = 5, h = 4;
    Image src = noiseImage(w, h, 3), org = noiseImage(w, h, 5);
    auto fx = compile(R"(
texture g_Textur_SRC;
texture g_Textur_ORG;
float g_Float_Param1 = 0.25;
sampler2D Src = sampler_state { Texture = <g_Textur_SRC>; AddressU = CLAMP; AddressV = CLAMP; };
sampler2D Org = sampler_state { Texture = <g_Textur_ORG>; AddressU = CLAMP; AddressV = CLAMP; };
float4 Mix(float2 uv : TEXCOORD0, float2 uvOrg : TEXCOORD1) : COLOR0 {
    return lerp(tex2D(Src, uv), tex2D(Org, uvOrg), g_Float_Param1);
}
technique RenderPost { pass P0 { PixelShader = compile ps_2_0 Mix(); } }
)");
    ASSERT_TRUE(fx);
    fx->setTexture(fx->parameterByName("g_Textur_SRC"), &src);
    fx->setTexture(fx->parameterByName("g_Textur_ORG"), &org);
    // The first set reads the source mirrored left to right, the second the original as it is.
    std::vector<Coords> at = pixelCentres(w, h);
    // 1 - (x + 0.5) / w is the centre of column w - 1 - x. With w 5, pixel 0 gets u 0.9 and reads
    // column 4. A shader that used one coordinate set for both textures would give other colours.
    for (auto& c : at)
        c.u0 = 1.f - c.u0;
    auto got = shade(*fx, at);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            Rgba s = unpack(src.at(w - 1 - x, y)), o = unpack(org.at(x, y));
            Rgba want{s.r + (o.r - s.r) * 0.25f, s.g + (o.g - s.g) * 0.25f, s.b + (o.b - s.b) * 0.25f,
                      s.a + (o.a - s.a) * 0.25f};
            ASSERT_TRUE(colorNear(got[std::size_t(y * w + x)], pack(want))) << x << "," << y;
        }
    }
}

TEST(EffectReference, OutputIsSaturatedAndRounded) {
    auto fx = compile("float4 PS() : COLOR0 { return float4(-0.5, 2, 0.5 / 255 + 0.001, 127.6 / 255); }\n"
                      "technique T { pass P { PixelShader = compile ps_2_0 PS(); } }");
    ASSERT_TRUE(fx);
    // Red -0.5 is clamped to 0 and green 2 to 0xFF. Blue is 0.755 in steps of 1/255 and rounds up
    // to 1, and alpha 127.6 rounds to 128, or 0x80; cutting off the fraction would give 0 and
    // 0x7F.
    EXPECT_EQ(shade(*fx, {{0, 0, 0, 0}})[0], 0x8000FF01u);
}

// ---- wide kernels against the instruction loop -----------------------------------------------

/// Shades count pixels of every pass with the wide kernels on and off; both must give the same.
void expectWideAndPlainAgree(ShaderEffect& fx, const std::vector<Coords>& at, const std::string& what) {
    const auto technique = fx.technique(0);
    // A technique without passes would skip the loop and compare nothing, so it has to fail here.
    ASSERT_NE(fx.pass(technique, 0), 0u) << what;
    for (unsigned p = 0; fx.pass(technique, p) != 0; ++p) {
        // The switch reaches beyond the effect at hand, so it must be set before each shading.
        // Both shadings are done before the first comparison, so the kernels are on again even
        // when a comparison ends this function early.
        platform::gpu::setWideKernels(false);
        const std::vector<std::uint32_t> plain = shade(fx, at, p);
        platform::gpu::setWideKernels(true);
        const std::vector<std::uint32_t> wide = shade(fx, at, p);
        ASSERT_EQ(plain.size(), wide.size());
        for (std::size_t i = 0; i < plain.size(); ++i)
            ASSERT_EQ(wide[i], plain[i]) << what << " pass " << p << ", pixel " << i;
    }
}

// Every kernel's operation, fed with ordinary values and with -0, +-infinity and NaN from the
// second coordinate set, amplified so that one unit in the last place shows in the colour.
const char* const kEveryOperation = R"(
float g_Scale = 3.0;
// Each term squeezed into 0..1 (NaN gives 0), so that one term's NaN does not hide the others.
float squeeze(float x) { return saturate(x * 0.1 + 0.5); }
float4 PS(float2 uv : TEXCOORD0, float2 w : TEXCOORD1) : COLOR0 {
    float a = (uv.x - 0.5) * 7.0;
    float b = (uv.y - 0.37) * 5.0;
    float arith = squeeze((a + b) * g_Scale) + squeeze(a / (b + 0.3)) * 0.5 + squeeze(-a - w.x) * 0.25 +
                  squeeze(w.y / w.x) * 0.125;
    float minmax = squeeze(min(a, w.x)) + squeeze(max(w.y, b)) * 0.5 + squeeze(1.0 / min(w.x, w.y)) * 0.25 +
                   squeeze(1.0 / max(w.x, w.y)) * 0.125 + squeeze(abs(w.y)) * 0.0625 + squeeze(abs(a)) * 0.03125;
    float sat = saturate(a) + saturate(w.x) * 2.0 + saturate(w.y) * 4.0;
    float cmp = (a < b ? 1.0 : 0.0) + (a <= w.x ? 2.0 : 0.0) + (b > w.y ? 4.0 : 0.0) +
                (w.x >= w.y ? 8.0 : 0.0) + (w.x == w.y ? 16.0 : 0.0) + (w.x != b ? 32.0 : 0.0);
    float logic = ((w.x && b) ? 1.0 : 0.0) + ((w.y || a) ? 2.0 : 0.0) + (!w.x ? 4.0 : 0.0);
    float pick = w.x ? a : b;
    return float4(frac(arith * 1021.0), frac(minmax * 977.0 + sat * 0.03), cmp / 64.0 + logic / 512.0,
                  frac(pick * 4099.0));
}
technique RenderPost { pass P { PixelShader = compile ps_2_0 PS(); } }
)";

// The second coordinate set goes through all 100 pairs of special values in 100 consecutive
// pixels: pixel 57 gets specials[7] and specials[5], NaN with infinity. Fewer than 100 pixels
// would leave pairs out. The first set repeats after 61 and 23 pixels, so the ordinary values
// differ when a pair comes round again.
std::vector<Coords> kernelCoords(int count) {
    const float inf = std::numeric_limits<float>::infinity();
    // -0.f equals 0.f in comparisons but changes the sign of a quotient, and 1e-40f is a denormal,
    // which a kernel that flushes small numbers to zero would lose.
    const float specials[] = {0.f, -0.f, 1.f, -1.f, 0.5f, inf, -inf, kNaN, 1e-40f, -3.25f};
    std::vector<Coords> at;
    for (int i = 0; i < count; ++i)
        at.push_back(
            {(i % 61 + 0.3f) / 61.f, (i % 23 + 0.6f) / 23.f, specials[i % 10], specials[(i / 10) % 10]});
    return at;
}

TEST(EffectWideKernels, EveryOperationGivesTheInstructionLoopsColours) {
    auto fx = compile(kEveryOperation);
    ASSERT_TRUE(fx);
    // 203 pixels: more than one chunk, the last ending inside a step of eight.
    expectWideAndPlainAgree(*fx, kernelCoords(203), "every operation");
#if defined(__x86_64__) && defined(__GNUC__)
    // Where the processor has them the kernels are what ran.
    EXPECT_TRUE(platform::gpu::wideKernelsActive() || !__builtin_cpu_supports("avx2"));
#endif
}

TEST(EffectWideKernels, SampleEffectsGiveTheInstructionLoopsColours) {
    Image src = noiseImage(64, 48, 7), org = noiseImage(64, 48, 11);
    // Five rows of 61 pixels, nine texel rows apart. The first set moves by slightly more than a
    // texel per pixel (64 / 61), the second by exactly one but off the centres, so samplers meet
    // both uneven and regular steps.
    std::vector<Coords> at;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 61; ++x)
            at.push_back(
                {(x + 0.5f) / 61.f, (y * 9 + 0.5f) / 48.f, (x + 0.25f) / 64.f, (y * 9 + 0.75f) / 48.f});
    forEachSampleEffect([&](ShaderEffect& fx, const std::filesystem::path& file) {
        bindSampleTextures(fx, src, org);
        expectWideAndPlainAgree(fx, at, file.filename().string());
    });
}

TEST(EffectInputs, AProgramNamesTheCoordinatesItReads) {
    struct Case {
        const char* body;
        // Bits 0 and 1 stand for uv.x and uv.y, bits 2 and 3 for the two components of w. A
        // texture read counts through its coordinates: tex2D(s, uv) gives 0x3.
        unsigned read;
    };
    const Case cases[] = {
        {"return float4(uv, 0, 1);", 0x3u},        {"return float4(uv.x, 0, 0, 1);", 0x1u},
        {"return float4(w.y, w.x, 0, 1);", 0xCu},  {"return tex2D(s, uv);", 0x3u},
        {"return float4(0.5, 0.25, 0, 1);", 0x0u},
    };
    for (const Case& c : cases) {
        const std::string src =
            std::string("texture g_T; sampler2D s = sampler_state { Texture = <g_T>; };\n"
                        "float4 PS(float2 uv : TEXCOORD0, float2 w : TEXCOORD1) : COLOR0 { ") +
            c.body + " }\ntechnique T { pass P { PixelShader = compile ps_2_0 PS(); } }";
        auto fx = compile(src);
        ASSERT_TRUE(fx) << c.body;
        const auto& program = fx->module().techniques[0].passes[0].pixelProgram;
        ASSERT_TRUE(program) << c.body;
        EXPECT_EQ(platform::gpu::inputsReadBy(*program), c.read) << c.body;
        // Asked again, the answer kept; a copy changed (made or assigned) asks anew.
        EXPECT_EQ(platform::gpu::inputsReadBy(*program), c.read) << c.body;
        // With no instructions left, the output register alone decides the answer: inputBase + 3
        // is the fourth coordinate, bit 3. None of the cases expects 0x8 or 0x4, so an answer
        // carried over from the original would show.
        platform::gpu::PixelProgram changed = *program;
        changed.code.clear();
        changed.output.fill(std::uint16_t(changed.inputBase + 3));
        EXPECT_EQ(platform::gpu::inputsReadBy(changed), 0x8u) << c.body;
        // Here the target already holds an answer of its own, 0x8, so the assignment must drop
        // that one as well as not bring along the source's.
        changed = *program;
        changed.code.clear();
        changed.output.fill(std::uint16_t(changed.inputBase + 2));
        EXPECT_EQ(platform::gpu::inputsReadBy(changed), 0x4u) << c.body;
    }
}

TEST(EffectThreads, OnePassStateShadesTheSameOnManyThreads) {
    const int w = 64, h = 16;
    Image src = noiseImage(w, h, 9);
    auto fx = compile(kBlur);
    ASSERT_TRUE(fx);
    std::vector<platform::Vec4> taps(9, {1.f / w, 1.f / h, 0, 0});
    fx->setVectorArray(fx->parameterByName("g_Taps"), taps.data(), 9);
    fx->setTexture(fx->parameterByName("g_Src"), &src);
    unsigned passes = 0;
    fx->begin(&passes, 0);
    fx->beginPass(0);
    // The pass is begun once, on this thread, and the threads share the resulting state. It stays
    // open until they are joined.
    auto state = fx->activePass();
    ASSERT_TRUE(state);
    std::vector<Coords> at = pixelCentres(w, h);
    std::vector<float> u, v;
    for (const auto& c : at) {
        u.push_back(c.u0);
        v.push_back(c.v0);
    }
    // Each thread shades every row (one span per row), as band workers would.
    auto shadeAll = [&](std::vector<std::uint32_t>& out) {
        out.assign(at.size(), 0);
        for (int y = 0; y < h; ++y)
            platform::gpu::runSpan(*state, w, u.data() + y * w, v.data() + y * w, nullptr, nullptr,
                                   out.data() + y * w);
    };
    std::vector<std::uint32_t> single;
    shadeAll(single);
    // All four outputs exist before the first thread starts; growing the vector later could move
    // them while threads write.
    std::vector<std::vector<std::uint32_t>> results(4);
    std::vector<std::thread> threads;
    for (auto& r : results)
        threads.emplace_back([&, out = &r] { shadeAll(*out); });
    // The results may be read, and the pass ended, only after all threads are done.
    for (auto& t : threads)
        t.join();
    for (const auto& r : results)
        EXPECT_EQ(r, single);
    fx->endPass();
    fx->end();
}

// ---- blending ---------------------------------------------------------------------------------

struct BlendCase {
    BlendState blend;
    std::uint32_t src, dest, want;
};

// The factors apply to alpha too. In the second row the source weighs 128 / 255: red becomes 0x80,
// blue 0x7F, and alpha 128 * 0.502 + 255 * 0.498 = 191, or 0xBF. In the last row alpha gets 1 - 1
// = 0 while the colours keep their full value.
const BlendCase kBlends[] = {
    {{false, BlendFactor::SrcAlpha, BlendFactor::InvSrcAlpha}, 0x80FF0000u, 0xFF0000FFu, 0x80FF0000u},
    {{true, BlendFactor::SrcAlpha, BlendFactor::InvSrcAlpha}, 0x80FF0000u, 0xFF0000FFu, 0xBF80007Fu},
    {{true, BlendFactor::One, BlendFactor::One}, 0xFF404040u, 0xFF303030u, 0xFF707070u},
    {{true, BlendFactor::One, BlendFactor::One}, 0xFFC0C0C0u, 0xFF808080u, 0xFFFFFFFFu},
    {{true, BlendFactor::Zero, BlendFactor::SrcColor}, 0xFF808080u, 0xFFFFFF00u, 0xFF808000u},
    {{true, BlendFactor::InvDestColor, BlendFactor::Zero}, 0xFFFFFFFFu, 0xFF000000u, 0x00FFFFFFu},
};

class EffectBlending : public ::testing::TestWithParam<BlendCase> {};

TEST_P(EffectBlending, CombinesSourceAndDestination) {
    const BlendCase& c = GetParam();
    // blendSpan reads the destination and writes the result over it, so it needs a copy of the
    // constant parameter.
    std::uint32_t dest = c.dest;
    platform::gpu::blendSpan(c.blend, 1, &c.src, &dest);
    EXPECT_TRUE(colorNear(dest, c.want, 0));
}

// The index keeps the names apart: two rows use One with One and differ just in their colours, one
// of them reaching the upper limit.
INSTANTIATE_TEST_SUITE_P(Vm, EffectBlending, ::testing::ValuesIn(kBlends), [](const auto& info) {
    const BlendState& b = info.param.blend;
    return std::to_string(info.index) +
           (b.enabled ? "_Src" + std::to_string(int(b.src)) + "_Dest" + std::to_string(int(b.dest))
                      : std::string("_Off"));
});

} // namespace
