// The effect language: each construct compiled into a small pixel shader and run on given
// inputs, and the errors wrong input gets.
#include "EffectTestSupport.h"

#include "platform/base/Types.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace effecttest;
using platform::colorFromFloats;

namespace {

// Shared declarations of every construct case; the case supplies the functions (with PS) and
// the compile arguments.
const char* const kPrelude = R"(
float4 g_Vec = {0.25, 0.5, 0.75, 1};
float g_F = 0.5;
bool g_B = true;
int g_I = 3;
float4x4 g_M = {0.1, 0.2, 0.3, 0.4,  0.5, 0.6, 0.7, 0.8,  0, 0, 0, 0,  0, 0, 0, 0};
static const float kW[4] = {0.1, 0.2, 0.3, 0.4};
texture g_Tex;
sampler2D s = sampler_state { Texture = <g_Tex>; MinFilter = POINT; MagFilter = POINT; AddressU = CLAMP; AddressV = CLAMP; };
)";

// A point to shade at and the colour expected there. The first two coordinates reach the shader as
// TEXCOORD0 and the last two as TEXCOORD1: the case that returns float4(b, a) at {0.1, 0.2, 0.3,
// 0.4} expects .3, .4, .1, .2.
struct Probe {
    // The expected channels below follow the shader's float4 order, red first, while
    // colorFromFloats takes alpha first; the test reorders them.
    Coords at;
    float r, g, b, a;
};

// One language feature as a small shader. The name also becomes the test's name, so two names must
// still differ once their punctuation is replaced by underscores.
struct ConstructCase {
    const char* name;
    // Must define a function called PS, since wrap() compiles that name; it may use whatever
    // kPrelude declares.
    const char* code;
    // Pasted between the parentheses of PS(...) in the compile statement, and empty where PS has
    // no uniform parameters. With "0.5, float2(0.25, 1)" k is 0.5 and k2 is (0.25, 1), so at uv.x
    // = 0.5 the product uv.x * k gives .25.
    const char* args;
    // The probes of a case are shaded in one call, so two of them can take different sides of a
    // per-pixel branch within the same run.
    std::vector<Probe> probes;
};

// Builds the whole effect source: shared declarations, the case's code, then a technique that
// compiles PS. The newline before "technique" matters, because a case ending in a line comment or
// a directive would otherwise swallow it. Line numbers in a compile error count the prelude's
// lines too.
std::string wrap(const ConstructCase& c) {
    return std::string(kPrelude) + c.code +
           "\ntechnique T { pass P { VertexShader = NULL; PixelShader = compile ps_2_0 PS(" + c.args +
           "); } }\n";
}

// For shaders that read no coordinates; the values play no part in the expected colours.
const Coords kAny{0.3f, 0.6f, 0.9f, 0.1f};

// Expected values are worked out by hand. Integer operands divide as integers: 6 / 4 is 1, giving
// .1, and 7 % 4 is 3, giving .75 after / 4.0. The static array loop sums 0.1 + 0.4 + 0.9 + 1.6 =
// 3, a quarter of which is .75. A float4 TEXCOORD0 gets 0 and 1 in z and w, and the colour input
// has alpha 1. A vector on the left of mul is a row, so (1, 0, 0, 0) picks the matrix's first row;
// on the right it is a column.
const ConstructCase kConstructs[] = {
    {"constant",
     "float4 PS() : COLOR0 { return float4(0.2, 0.4, 0.6, 0.8); }",
     "",
     {{kAny, .2f, .4f, .6f, .8f}}},
    {"parameter and swizzle", "float4 PS() : COLOR { return g_Vec.wzyx; }", "", {{kAny, 1, .75f, .5f, .25f}}},
    {"write mask",
     "float4 PS() : COLOR0 { float4 c = 0; c.rb = g_Vec.xy; c.a = 1; return c; }",
     "",
     {{kAny, .25f, 0, .5f, 1}}},
    {"compound assignment",
     "float4 PS() : COLOR0 { float4 c = 0.5; c *= 0.5; c.g += 0.25; c.b -= 0.125; c.a /= 0.5; return c; }",
     "",
     {{kAny, .25f, .5f, .125f, .5f}}},
    {"precedence and integer division",
     "float4 PS() : COLOR0 { return float4(1 - 0.5 * 0.5, (1 - 0.5) * 0.5, 6 / 4 * 0.1, 7 % 4 / 4.0); }",
     "",
     {{kAny, .75f, .25f, .1f, .75f}}},
    {"comparison, logic and ternary",
     "float4 PS() : COLOR0 { float a = g_F; return float4(a > 0.25 ? 1 : 0, (a < 0.25 || a == 0.5) ? 1 : 0,"
     " !(a >= 0.5) ? 1 : 0, (a != 0.5 && true) ? 1 : 0.5); }",
     "",
     {{kAny, 1, 1, 0, .5f}}},
    {"per-pixel if and else",
     "float4 PS(float2 uv : TEXCOORD0) : COLOR0 { float4 c; if (uv.x < 0.5) c = float4(1, 0, 0, 1); else { c "
     "= float4(0, 1, 0, 1); } return c; }",
     "",
     {{{0.25f, 0, 0, 0}, 1, 0, 0, 1}, {{0.75f, 0, 0, 0}, 0, 1, 0, 1}}},
    {"early return masks later statements",
     "float4 PS(float2 uv : TEXCOORD0) : COLOR0 { float4 c = float4(0, 0, 1, 1);"
     " if (uv.x > 0.5) { return c; } c.r = 1; if (uv.y > 0.5) return c * 0.5; c.g = 1; return c; }",
     "",
     {{{0.75f, 0.75f, 0, 0}, 0, 0, 1, 1},
      {{0.25f, 0.75f, 0, 0}, .5f, 0, .5f, .5f},
      {{0.25f, 0.25f, 0, 0}, 1, 1, 1, 1}}},
    {"unrolled loop over a static array",
     "float4 PS() : COLOR0 { float s = 0; for (int i = 0; i < 4; i++) { s += kW[i] * (i + 1); } return "
     "float4(s / 4, 0, 0, 1); }",
     "",
     {{kAny, .75f, 0, 0, 1}}},
    {"loop with a constant if inside",
     "float4 PS() : COLOR0 { float4 c = 0; for (int i = 0; i < 4; ++i) { if (i == 2) c.b = kW[i]; else c.r "
     "+= 0.25; } return c; }",
     "",
     {{kAny, .75f, 0, .3f, 0}}},
    {"functions, structs and out parameters",
     "struct PSOut { float4 color : COLOR0; };\n"
     "float twice(float v) { return v * 2; }\n"
     "void split(float4 v, out float a, inout float b) { a = v.x; b += v.y; }\n"
     "PSOut PS(float2 uv : TEXCOORD0) { PSOut o; float a, b = 0.125; split(g_Vec, a, b); o.color = "
     "float4(twice(a), b, uv.x, 1); return o; }",
     "",
     {{{0.5f, 0, 0, 0}, .5f, .625f, .5f, 1}}},
    {"out parameter as the colour output",
     "void PS(float2 uv : TEXCOORD0, out float4 c : COLOR0) { c = float4(uv.yx, 0, 1); }",
     "",
     {{{0.25f, 0.75f, 0, 0}, .75f, .25f, 0, 1}}},
    {"uniform parameters bound by compile arguments",
     "float4 PS(uniform float k, float2 uv : TEXCOORD0, uniform float2 k2) : COLOR0 { return float4(k, uv.x "
     "* k, k2); }",
     "0.5, float2(0.25, 1)",
     {{{0.5f, 0, 0, 0}, .5f, .25f, .25f, 1}}},
    {"constructors and casts",
     "float4 PS() : COLOR0 { float3 v = (float3)g_Vec; float2 w = float2(v.z, 1); return float4(w, v.xy); }",
     "",
     {{kAny, .75f, 1, .25f, .5f}}},
    {"bool and int parameters",
     "float4 PS() : COLOR0 { return float4(g_B ? 0.5 : 0, g_I / 2 / 4.0, (float)g_I / 4, 1); }",
     "",
     {{kAny, .5f, .25f, .75f, 1}}},
    {"second texture coordinate set",
     "float4 PS(float2 a : TEXCOORD0, float2 b : TEXCOORD1) : COLOR0 { return float4(b, a); }",
     "",
     {{{0.1f, 0.2f, 0.3f, 0.4f}, .3f, .4f, .1f, .2f}}},
    {"float4 texture coordinate and colour input",
     "float4 PS(float4 t : TEXCOORD0, float4 d : COLOR0) : COLOR0 { return float4(t.zw, t.x, d.a * 0.5); }",
     "",
     {{{0.25f, 0.5f, 0, 0}, 0, 1, .25f, .5f}}},
    {"preprocessor constants",
     "#define SCALE 0.5\n#define HALF_SCALE (SCALE * 0.5)\n#pragma warning(disable: 3571)\n"
     "#ifdef SCALE\nfloat4 PS() : COLOR0 { return float4(SCALE, HALF_SCALE, 0, 1); "
     "}\n#else\nbroken\n#endif\n",
     "",
     {{kAny, .5f, .25f, 0, 1}}},
    {"comments",
     "/* block\n comment */ float4 PS() : COLOR0 { // line comment\n return float4(/* inline */ 0.5, 0, 0, "
     "1); }",
     "",
     {{kAny, .5f, 0, 0, 1}}},
    {"matrix multiplication",
     "float4 PS() : COLOR0 { float4 r = mul(float4(1, 0, 0, 0), g_M); float4 c = mul(g_M, float4(0, 1, 0, "
     "0));"
     " return float4(r.y, c.y, g_M[1].z, 1); }",
     "",
     {{kAny, .2f, .6f, .7f, 1}}},
    {"intrinsics: lerp, saturate, clamp, min, max",
     "float4 PS() : COLOR0 { return float4(lerp(0.2, 0.6, 0.5), saturate(1.5) * min(0.5, 0.75), clamp(0.9, "
     "0.1, 0.5), max(-1, 0.25)); }",
     "",
     {{kAny, .4f, .5f, .5f, .25f}}},
    {"intrinsics: abs, frac, floor, ceil, sign, fmod",
     "float4 PS() : COLOR0 { return float4(abs(-0.25) + frac(1.5), floor(1.5) / 2 + fmod(1.25, 0.5), "
     "ceil(0.2) * -sign(-2) * 0.5, 1); }",
     "",
     {{kAny, .75f, .75f, .5f, 1}}},
    {"intrinsics: sin, cos, tan, pow, exp, exp2, log, log2",
     "float4 PS() : COLOR0 { return float4(sin(0) + cos(0) * 0.5, tan(0.5), pow(0.5, 2) + exp2(-1), exp(-1) "
     "+ log(2.7182818) * 0 + log2(0.5) + 1); }",
     "",
     {{kAny, .5f, std::tan(0.5f), .75f, std::exp(-1.f)}}},
    {"intrinsics: sqrt, rsqrt, dot, cross, length, distance, normalize",
     "float4 PS() : COLOR0 { return float4(sqrt(0.25) * rsqrt(4) * 2, dot(float3(1, 2, 3), float3(0.1, 0.1, "
     "0.1)),"
     " cross(float3(1, 0, 0), float3(0, 1, 0)).z * length(float2(0.3, 0.4)), distance(float2(0, 0), "
     "float2(0.6, 0.8)) * normalize(float2(3, 4)).y); }",
     "",
     {{kAny, .5f, .6f, .5f, .8f}}},
    {"intrinsics: smoothstep and step",
     "float4 PS(float2 uv : TEXCOORD0) : COLOR0 { return float4(smoothstep(0, 1, uv.x), step(0.5, uv.x), "
     "step(uv.x, 0.5), 1); }",
     "",
     {{{0.5f, 0, 0, 0}, .5f, 1, 1, 1}, {{0.25f, 0, 0, 0}, 0.15625f, 0, 1, 1}}},
    {"tex2D through a sampler parameter of a function",
     "float4 fetch(sampler2D t, float2 at) { return tex2D(t, at); }\n"
     "float4 PS(float2 uv : TEXCOORD0) : COLOR0 { return fetch(s, uv).bgra; }",
     "",
     {{{0.25f, 0.25f, 0, 0}, 0x33 / 255.f, 0x22 / 255.f, 0x11 / 255.f, 1},
      {{0.75f, 0.75f, 0, 0}, 0, 0, 1, 0.5f}}},
};

// Holds no state of its own, so each case compiles its own effect and cannot disturb another.
class EffectConstructs : public ::testing::TestWithParam<ConstructCase> {};

// Compiles the wrapped case, binds the texture, shades all probes at once and compares each result
// with its probe.
TEST_P(EffectConstructs, ShadesAsWritten) {
    const ConstructCase& c = GetParam();
    std::string err;
    auto fx = compile(wrap(c), &err);
    // The effect is dereferenced below, so a failed compile has to end the test here, with the
    // compiler's message.
    ASSERT_TRUE(fx) << err;
    // A 2x2 texture for the sampling case: top-left 0xFF112233, bottom-right half-transparent red.
    Image tex(2, 2, {0xFF112233u, 0xFF00FF00u, 0xFF0000FFu, 0x80FF0000u});
    // Bound for every case, as g_Tex is declared in the prelude whether or not the shader samples
    // it. The image is a local that lives until after the shading.
    ASSERT_EQ(fx->setTexture(fx->parameterByName("g_Tex"), &tex), 0);
    std::vector<Coords> at;
    for (const auto& p : c.probes)
        at.push_back(p.at);
    // Results are matched to probes by index, so the points must be passed in probe order.
    auto got = shade(*fx, at);
    for (std::size_t i = 0; i < c.probes.size(); ++i) {
        const Probe& p = c.probes[i];
        EXPECT_TRUE(colorNear(got[i], colorFromFloats(p.a, p.r, p.g, p.b))) << "probe " << i;
    }
}

// GoogleTest accepts only letters, digits and underscores in these names, so "per-pixel if and
// else" becomes "per_pixel_if_and_else".
INSTANTIATE_TEST_SUITE_P(Language, EffectConstructs, ::testing::ValuesIn(kConstructs), [](const auto& info) {
    std::string n;
    // The cast below is needed because isalnum is undefined for negative values, which a plain
    // char may hold.
    for (const char* p = info.param.name; *p; ++p)
        n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
});

// ---- errors -----------------------------------------------------------------------------------

struct ErrorCase {
    // Goes in front of kTechnique, so it must declare PS itself.
    const char* source;
    // Line and column count from 1 and point at the offending token. In "  return uv.xyq;" the dot
    // is column 12; a missing semicolon is reported at the token found instead, here the "return"
    // on the next line.
    int line;
    int column;
    // A fragment to look for, not the whole text: "loop runs more than" leaves the limit itself
    // out.
    const char* message;
};

// Appended after the source, so the positions in the cases stay as written. After the unclosed
// comment it simply becomes part of that comment.
const char* const kTechnique = "\ntechnique T { pass P { PixelShader = compile ps_2_0 PS(); } }";

// Errors in binary operators are placed at the operator, as with "<" in column 21 and "&" in
// column 57, and a recursive call at the inner call. The last case has its bad character in PS2,
// which no technique uses, and still fails.
const ErrorCase kErrors[] = {
    {"float4 PS(float2 uv : TEXCOORD0) : COLOR0 {\n  return uv.xyq;\n}", 2, 12, "invalid swizzle"},
    {"float4 PS() : COLOR0 {\n  return float4(missing, 0, 0, 1);\n}", 2, 17,
     "undeclared identifier 'missing'"},
    {"float4 PS() : COLOR0 {\n  float4 c = 1\n  return c;\n}", 3, 3, "expected ';'"},
    {"float4 PS(float2 uv : TEXCOORD0) : COLOR0 {\n  float s = 0;\n  for (int i = 0; i < uv.x * 4; i++) s += "
     "1;\n  return s;\n}",
     3, 21, "loop condition must be a compile-time constant"},
    {"float4 PS() : COLOR0 {\n  float s = 0;\n  for (int i = 0; i >= 0; i++) s += 1;\n  return s;\n}", 3, 3,
     "loop runs more than"},
    {"float f(float x) { return f(x); }\nfloat4 PS() : COLOR0 { return f(1); }", 1, 27,
     "recursive call of 'f'"},
    {"#include \"other.fx\"\nfloat4 PS() : COLOR0 { return 1; }", 1, 1, "#include is not supported"},
    {"float4 PS() : COLOR0 { return noise(1); }", 1, 31, "unknown function 'noise'"},
    {"float4 PS() : COLOR0 { return 1; }\n/* never closed", 2, 1, "unterminated comment"},
    {"float4x4 M;\nfloat4 PS() : COLOR0 { return mul(float3(1, 2, 3), M); }", 2, 31, "sizes do not match"},
    {"float4 PS(float2 uv : TEXCOORD0) { return 1; }", 1, 8, "has no COLOR0 output"},
    {"float g;\nfloat4 PS() : COLOR0 { g = 1; return g; }", 2, 24, "cannot assign to global 'g'"},
    {"float4 PS() : COLOR0 {\n  float a[2] = {1, 2};\n  return a[2];\n}", 3, 11, "out of bounds"},
    {"float4 PS(float2 uv : TEXCOORD0) : COLOR0 { return uv.x & 1; }", 1, 57,
     "bitwise operators are not supported"},
    {"float4 PS() : COLOR0 { return float4(1, 2, 3); }", 1, 31, "float4 needs 4 values, got 3"},
    {"float4 PS(float2 uv : VPOS) : COLOR0 { return 1; }", 1, 11, "semantic 'VPOS' is not supported"},
    {"float4 PS() : COLOR0 { while (true) { break; } return 1; }", 1, 39, "'break' is not supported"},
    {"texture t;\nsampler s = sampler_state { Texture = <nothing>; };\nfloat4 PS() : COLOR0 { return 1; }", 2,
     29, "'nothing' is not a texture"},
    {"float4 PS() : COLOR0 { return \"text\"; }", 1, 31, "strings are allowed only in annotations"},
    {"float4 PS() : COLOR0 { return 1; }\nfloat4 PS2() : COLOR0 { return 1 @ 2; }", 2, 34,
     "unexpected character '@'"},
};

class EffectErrors : public ::testing::TestWithParam<ErrorCase> {};

// Checks that compilation fails, that the error text starts with the right place, and that it
// contains the message.
TEST_P(EffectErrors, ReportLineColumnAndMessage) {
    const ErrorCase& c = GetParam();
    std::string err;
    auto fx = compile(std::string(c.source) + kTechnique, &err);
    ASSERT_FALSE(fx);
    std::string place = "test.fx(" + std::to_string(c.line) + "," + std::to_string(c.column) + "): error: ";
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. The first case needs "test.fx(2,12): error: " there.
    EXPECT_EQ(err.rfind(place, 0), 0u) << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(Language, EffectErrors, ::testing::ValuesIn(kErrors), [](const auto& info) {
    // The index keeps names unique even if two messages turn into the same text; the first case is
    // "0_invalid_swizzle".
    std::string n = std::to_string(info.index) + "_";
    for (const char* p = info.param.message; *p; ++p)
        n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
});

// A vertex shader is an error, while unrelated pass states are let through. The second source
// never declares the s that Sampler[0] names, so that value must not be resolved either.
TEST(EffectPasses, VertexShadersAndUnknownPassStatesAreTreatedAsDocumented) {
    std::string err;
    EXPECT_FALSE(compile("float4 VS() : POSITION { return 1; }\ntechnique T { pass P { VertexShader = "
                         "compile vs_2_0 VS(); } }",
                         &err));
    EXPECT_NE(err.find("vertex shaders are not supported"), std::string::npos) << err;
    // States other than the blend states are accepted and change nothing.
    auto fx =
        compile("technique T { pass P { ZEnable = false; CullMode = NONE; BlendOp = ADD; Sampler[0] = (s); "
                "AlphaBlendEnable = TRUE; SrcBlend = SRCALPHA; DestBlend = INVSRCALPHA; } }",
                &err);
    ASSERT_TRUE(fx) << err;
    // Refers into the effect's module, so fx has to stay alive while it is used.
    const auto& pass = fx->module().techniques[0].passes[0];
    EXPECT_EQ(pass.alphaBlendEnable, true);
    EXPECT_EQ(pass.srcBlend, platform::gpu::BlendFactor::SrcAlpha);
    EXPECT_EQ(pass.destBlend, platform::gpu::BlendFactor::InvSrcAlpha);
    // A pass that sets no pixel shader compiles with a null program, which code using the pass has
    // to check for.
    EXPECT_EQ(pass.pixelProgram, nullptr);
}

// Looks at the compiled program rather than its output, because wasted work or registers would not
// change the colours.
TEST(EffectPrograms, ConstantWorkIsFoldedAndRegistersAreReused) {
    // A long chain of per-pixel work that only ever needs a few values alive at once.
    std::string body = "float4 PS(float2 uv : TEXCOORD0) : COLOR0 { float4 c = 0; float k = g * 2 + 1;\n";
    // Each of the 64 rounds needs a coordinate, a sample and a product, but only the running sum
    // survives it. Registers that were never reused would number well over 64.
    body +=
        "for (int i = 0; i < 64; i++) { c += tex2D(s, uv + float2(i * 0.01, 0)) * k; }\n return c / 64; }";
    auto fx = compile("float g = 0.25; texture t; sampler s = sampler_state { Texture = <t>; };\n" + body +
                      kTechnique);
    ASSERT_TRUE(fx);
    // The program is reached through a pointer in the module, so this reference too depends on fx.
    const auto& prog = *fx->module().techniques[0].passes[0].pixelProgram;
    // g * 2 + 1 is computed once per pass, not per pixel.
    EXPECT_FALSE(prog.uniformCode.empty());
    // Registers from inputBase up hold the inputs and the temporaries; the uniform ones lie below
    // and are left out of the count.
    EXPECT_LT(prog.registerCount - prog.inputBase, 16) << "temporaries should be reused";
}

} // namespace

// ---- limits -----------------------------------------------------------------------------------

std::string repeat(const std::string& s, int n) {
    // Stays empty when n is zero or negative.
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// The source is an owned string, unlike in ErrorCase, because the cases are put together at run
// time and a pointer into a temporary would dangle.
struct LimitCase {
    const char* name;
    std::string source;
    const char* message;
};

// Each source is short or cheap to write but would cost a compiler without limits vast memory,
// time or stack. Compilation must end with the named message.
TEST(EffectLimits, HostileInputFailsWithAMessageInsteadOfExhaustingTheMachine) {
    std::string macroBomb;
    // Each macro expands to two copies of the one before, so A30 stands for 2^30, over a billion,
    // copies of x, from about thirty short lines.
    for (int i = 1; i <= 30; ++i)
        macroBomb += "#define A" + std::to_string(i) + " A" + std::to_string(i - 1) + " A" +
                     std::to_string(i - 1) + "\n";
    // A0 may be defined last because macros are expanded where they are used, and A30 is used only
    // after it.
    macroBomb += "#define A0 x\nA30\n";
    std::string members;
    // 40 members of 4096 matrices with 16 floats each come to 2,621,440 floats in one struct.
    for (int i = 0; i < 40; ++i)
        members += "float4x4 m" + std::to_string(i) + "[4096]; ";
    // A long chain of additions counts as nesting even without parentheses. The three loops run
    // 1000 rounds each and fail on their product, a billion rounds, not on the limit for a single
    // loop. The two local arrays hold 65,536 floats each and are refused for their total.
    const LimitCase cases[] = {
        {"deep parentheses",
         "float4 PS() : COLOR0 { return " + repeat("(", 300) + "1" + repeat(")", 300) + "; }",
         "nested too deeply"},
        {"long operator chain", "float4 PS() : COLOR0 { return 1" + repeat(" + 1", 2000) + "; }",
         "nested too deeply"},
        {"deep blocks", "float4 PS() : COLOR0 { " + repeat("{", 300) + repeat("}", 300) + " return 1; }",
         "nested too deeply"},
        {"exponential macros", macroBomb, "too large after macro expansion"},
        {"nested loops",
         "float4 PS() : COLOR0 { float s = 0; for (int i = 0; i < 1000; i++) for (int j = 0; j < 1000; j++)"
         " for (int k = 0; k < 1000; k++) s += 1; return s; }",
         "shader too complex"},
        {"mutual recursion",
         "float b(float x);\nfloat a(float x) { return b(x); }\nfloat b(float x) { return a(x); }\n"
         "float4 PS() : COLOR0 { return a(1); }",
         "recursive call"},
        {"huge struct", "struct S { " + members + "};\nfloat4 PS() : COLOR0 { S s; return 1; }",
         "value too large"},
        {"huge locals", "float4 PS() : COLOR0 { float4x4 a[4096]; float4x4 b[4096]; return 1; }",
         "too many local values"},
    };
    // All cases share one test, so failures are only noted, labelled with the case's name, and the
    // remaining cases still run.
    for (const LimitCase& c : cases) {
        // Fresh for each case, so a message left by the previous one cannot satisfy the search
        // below.
        std::string err;
        // The macro case defines no PS at all, so its expected message has to come before the
        // technique's names are looked up.
        EXPECT_FALSE(compile(c.source + kTechnique, &err)) << c.name;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
    }
}
