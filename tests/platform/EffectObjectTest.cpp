// The effect object: lookups, descriptions, annotations, parameter values, the pixel-to-texel
// conversion the post effects do, running a technique on a device, files, and the sample data.
#include "EffectTestSupport.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace effecttest;
using platform::Vec4;
using platform::gpu::BlendFactor;
using platform::gpu::EffectDeviceState;
using platform::gpu::EffectParameterDesc;
using platform::gpu::ParameterClass;
using platform::gpu::ParameterType;

namespace {

// Most tests below compile this source afresh, so a change here can alter several expectations at
// once. Declaration order is checked, kHidden must stay static to be left out of the parameters,
// and g_NotAnArray carries the conversion annotation although its source is a single float4, which
// gives the conversion loop a case it has to skip. Pass First sets no blend states while Second
// sets all three, and Plain's pass has no name.
const char* const kEffect = R"(
float g_Float_Param1 = 0.5;
float4 g_Vec4_Param1 = {1, 2, 3, 4};
float4x4 g_Matrix;
int g_Count = 3;
bool g_Enabled = true;
string g_Name = "bloom";
float2 g_OffsetsPixels[3] = {2, 4,  -6, 8,  10, 0};
float2 g_Offsets[3] < string ConvertPixelsToTexels = "g_OffsetsPixels"; float fWeight = 0.25; >;
float4 g_NotAnArray < string ConvertPixelsToTexels = "g_Vec4_Param1"; >;
texture g_Textur_SRC < string ResourceName = "none.png"; >;
sampler2D Src = sampler_state { Texture = <g_Textur_SRC>; AddressU = CLAMP; AddressV = CLAMP; };
static const float kHidden = 2;

float4 PS(float2 uv : TEXCOORD0) : COLOR0 { return tex2D(Src, uv) * g_Float_Param1 + g_Offsets[0].xyxy; }
float4 Other() : COLOR0 { return g_Vec4_Param1 / 4; }

technique RenderPost < string Description = "two passes"; >
{
    pass First < float fScaleX = 0.5; float fScaleY = 0.25; > { PixelShader = compile ps_2_0 PS(); }
    pass Second { AlphaBlendEnable = TRUE; SrcBlend = ONE; DestBlend = ONE; PixelShader = compile ps_2_0 Other(); }
}
technique Plain { pass { PixelShader = compile ps_2_0 Other(); } }
)";

// Holds the state last written and hands back a copy when asked, which is enough for an effect to
// save the state in begin and put it back in end. Tests read or preset the state field directly.
class FakeDevice : public platform::gpu::EffectTarget {
public:
    EffectDeviceState state;
    int sets = 0;
    EffectDeviceState effectState() const override { return state; }
    void setEffectState(const EffectDeviceState& s) override {
        state = s;
        ++sets;
    }
};

// One row of expected values for parameterDesc. A parameter that is not an array has 0 elements,
// not 1, and bytes is the size of the whole parameter including its elements.
struct DescCase {
    const char* name;
    ParameterClass cls;
    ParameterType type;
    unsigned rows, columns, elements, bytes, annotations;
};

// Sizes follow from rows * columns * 4 bytes, times the elements for an array: g_Matrix is 4 * 4 *
// 4 = 64 and g_Offsets is 1 * 2 * 4 * 3 = 24. Strings, textures and samplers report 1 by 1 and 4
// bytes whatever they refer to. Rows are looked up by name, so their order is free.
const DescCase kDescs[] = {
    {"g_Float_Param1", ParameterClass::Scalar, ParameterType::Float, 1, 1, 0, 4, 0},
    {"g_Vec4_Param1", ParameterClass::Vector, ParameterType::Float, 1, 4, 0, 16, 0},
    {"g_Matrix", ParameterClass::MatrixRows, ParameterType::Float, 4, 4, 0, 64, 0},
    {"g_Count", ParameterClass::Scalar, ParameterType::Int, 1, 1, 0, 4, 0},
    {"g_Enabled", ParameterClass::Scalar, ParameterType::Bool, 1, 1, 0, 4, 0},
    {"g_Name", ParameterClass::Object, ParameterType::String, 1, 1, 0, 4, 0},
    {"g_Offsets", ParameterClass::Vector, ParameterType::Float, 1, 2, 3, 24, 2},
    {"g_Textur_SRC", ParameterClass::Object, ParameterType::Texture, 1, 1, 0, 4, 1},
    {"Src", ParameterClass::Object, ParameterType::Sampler, 1, 1, 0, 4, 0},
};

TEST(EffectObject, DescribesEveryParameterInDeclarationOrder) {
    auto fx = compile(kEffect);
    ASSERT_TRUE(fx);
    std::vector<std::string> order;
    // An index past the last parameter yields handle 0, which ends the walk without needing a
    // count.
    for (unsigned i = 0; fx->parameter(i) != 0; ++i) {
        EffectParameterDesc d;
        ASSERT_EQ(fx->parameterDesc(fx->parameter(i), &d), 0);
        order.push_back(d.name);
    }
    // Static globals are not parameters.
    EXPECT_EQ(order, (std::vector<std::string>{"g_Float_Param1", "g_Vec4_Param1", "g_Matrix", "g_Count",
                                               "g_Enabled", "g_Name", "g_OffsetsPixels", "g_Offsets",
                                               "g_NotAnArray", "g_Textur_SRC", "Src"}));
    for (const DescCase& c : kDescs) {
        EffectParameterDesc d;
        ASSERT_EQ(fx->parameterDesc(fx->parameterByName(c.name), &d), 0) << c.name;
        EXPECT_EQ(d.cls, c.cls) << c.name;
        EXPECT_EQ(d.type, c.type) << c.name;
        // The ties compare five numbers in one step; the member order must match on both sides, or
        // a row would be checked against the wrong fields.
        EXPECT_EQ(std::tie(d.rows, d.columns, d.elements, d.bytes, d.annotations),
                  std::tie(c.rows, c.columns, c.elements, c.bytes, c.annotations))
            << c.name;
    }
    // A failed lookup gives handle 0 rather than an error code.
    EXPECT_EQ(fx->parameterByName("kHidden"), 0u);
    EXPECT_EQ(fx->parameterByName("g_float_param1"), 0u) << "names are case-sensitive";
    EffectParameterDesc d;
    // Handle 0 is refused by the call that receives it, so a lookup can be nested inside another
    // call and a miss still surfaces as kInvalidCall.
    EXPECT_EQ(fx->parameterDesc(0, &d), ShaderEffect::kInvalidCall);
}

// Parameters, techniques and passes all go through the same annotationByName, which takes
// whichever handle it is given as the owner.
TEST(EffectObject, AnnotationsOfParametersTechniquesAndPasses) {
    auto fx = compile(kEffect);
    ASSERT_TRUE(fx);
    auto tech = fx->techniqueByName("RenderPost");
    ASSERT_NE(tech, 0u);
    const char* text = nullptr;
    ASSERT_EQ(fx->getString(fx->annotationByName(tech, "Description"), &text), 0);
    EXPECT_STREQ(text, "two passes");
    ASSERT_EQ(
        fx->getString(fx->annotationByName(fx->parameterByName("g_Offsets"), "ConvertPixelsToTexels"), &text),
        0);
    EXPECT_STREQ(text, "g_OffsetsPixels");
    ASSERT_EQ(fx->getString(fx->parameterByName("g_Name"), &text), 0);
    EXPECT_STREQ(text, "bloom");
    float f = 0;
    ASSERT_EQ(fx->getFloat(fx->annotationByName(fx->pass(tech, 0), "fScaleY"), &f), 0);
    EXPECT_EQ(f, 0.25f);
    ASSERT_EQ(fx->getFloat(fx->annotationByName(fx->parameterByName("g_Offsets"), "fWeight"), &f), 0);
    EXPECT_EQ(f, 0.25f);
    // The second pass has no annotations, a string is not a float and a float not a string.
    EXPECT_EQ(fx->annotationByName(fx->pass(tech, 1), "fScaleX"), 0u);
    // RenderPost has passes 0 and 1 only, so index 2 names none and the annotation lookup on that
    // result finds nothing either.
    EXPECT_EQ(fx->annotationByName(fx->pass(tech, 2), "fScaleX"), 0u);
    EXPECT_EQ(fx->getFloat(fx->annotationByName(tech, "Description"), &f), ShaderEffect::kInvalidCall);
    EXPECT_EQ(fx->getString(fx->parameterByName("g_Float_Param1"), &text), ShaderEffect::kInvalidCall);
    // A pass without a name is still reachable by its index.
    EXPECT_NE(fx->pass(fx->techniqueByName("Plain"), 0), 0u);
}

TEST(EffectObject, PixelOffsetsConvertToTexelsThroughVectorArrays) {
    auto fx = compile(kEffect);
    ASSERT_TRUE(fx);
    const float w = 1024, h = 768;
    // What the post-effect setup does for every parameter that names a pixel parameter.
    int converted = 0;
    for (unsigned i = 0; fx->parameter(i) != 0; ++i) {
        auto p = fx->parameter(i);
        const char* source = nullptr;
        // Parameters without the annotation drop out here: the inner lookup misses and getString
        // returns an error, leaving source null.
        if (fx->getString(fx->annotationByName(p, "ConvertPixelsToTexels"), &source) != 0)
            continue;
        auto named = fx->parameterByName(source);
        EffectParameterDesc d;
        ASSERT_EQ(fx->parameterDesc(named, &d), 0);
        // The count assumes float2 elements of 8 bytes. g_OffsetsPixels has 24 bytes, giving 3;
        // g_Vec4_Param1 has 16, giving 2, which the next call refuses because it is not an array.
        // Each float2 is widened into its own Vec4, so the buffer is sized in elements, not in
        // bytes.
        std::vector<Vec4> v(d.bytes / 8);
        if (fx->getVectorArray(named, v.data(), unsigned(v.size())) != 0)
            continue; // a float4 is 16 bytes: two "elements" of a single vector do not exist
        for (auto& e : v) {
            e.x /= w;
            e.y /= h;
        }
        // The result goes to the annotated parameter p, not to the one it was read from, so the
        // pixel values remain available for another conversion.
        ASSERT_EQ(fx->setVectorArray(p, v.data(), unsigned(v.size())), 0);
        ++converted;
    }
    // Two parameters carry the annotation, but only g_Offsets gets as far as the store;
    // g_NotAnArray was skipped at the read.
    EXPECT_EQ(converted, 1);
    Vec4 got[3];
    ASSERT_EQ(fx->getVectorArray(fx->parameterByName("g_Offsets"), got, 3), 0);
    // Element 1 starts as {-6, 8} and becomes {-6/1024, 8/768}. Exact comparison works because
    // both sides do the same float division.
    EXPECT_EQ(got[1].x, -6 / w);
    EXPECT_EQ(got[1].y, 8 / h);
    EXPECT_EQ(got[1].z, 0.f) << "a float2 element has no third number";
    ASSERT_EQ(fx->getVectorArray(fx->parameterByName("g_OffsetsPixels"), got, 3), 0);
    EXPECT_EQ(got[2].x, 10.f) << "the pixel values stay as they were";
    // Asking for four elements of a three-element array fails as a whole instead of returning the
    // three that exist.
    EXPECT_EQ(fx->getVectorArray(fx->parameterByName("g_Offsets"), got, 4), ShaderEffect::kInvalidCall);
}

TEST(EffectObject, SettersStoreByParameterType) {
    auto fx = compile(kEffect);
    ASSERT_TRUE(fx);
    float f = 0;
    Vec4 v;
    // Storing a float into an int parameter drops the fraction: 2.9 reads back as 2, where
    // rounding would give 3.
    ASSERT_EQ(fx->setFloat(fx->parameterByName("g_Count"), 2.9f), 0);
    fx->getFloat(fx->parameterByName("g_Count"), &f);
    EXPECT_EQ(f, 2.f);
    // g_Enabled starts out true, so reading 0 afterwards shows that the write took effect.
    ASSERT_EQ(fx->setFloat(fx->parameterByName("g_Enabled"), 0.f), 0);
    fx->getFloat(fx->parameterByName("g_Enabled"), &f);
    EXPECT_EQ(f, 0.f);
    ASSERT_EQ(fx->setVector(fx->parameterByName("g_Vec4_Param1"), {5, 6, 7, 8}), 0);
    fx->getVector(fx->parameterByName("g_Vec4_Param1"), &v);
    EXPECT_EQ(v, (Vec4{5, 6, 7, 8}));
    platform::Matrix m = platform::Matrix::translation(3, 4, 5);
    ASSERT_EQ(fx->setMatrix(fx->parameterByName("g_Matrix"), m), 0);
    EXPECT_EQ(fx->setMatrix(fx->parameterByName("g_Vec4_Param1"), m), ShaderEffect::kInvalidCall);
    EXPECT_EQ(fx->setFloat(fx->parameterByName("g_Textur_SRC"), 1), ShaderEffect::kInvalidCall);
    EXPECT_EQ(fx->setTexture(fx->parameterByName("g_Float_Param1"), nullptr), ShaderEffect::kInvalidCall);
    EXPECT_EQ(fx->setFloat(0, 1), ShaderEffect::kInvalidCall);
    // A handle that is not 0 but was never given out must be refused too, so checking for 0 alone
    // would not be enough.
    EXPECT_EQ(fx->setFloat(0xFFFFFFFFu, 1), ShaderEffect::kInvalidCall);
}

TEST(EffectObject, BeginSavesAndEndRestoresTheDeviceState) {
    FakeDevice dev;
    // These values differ from all three states that pass Second sets, so both the change and the
    // restore are visible. The device is declared before the effect and therefore outlives it.
    dev.state.alphaBlendEnable = false;
    dev.state.srcBlend = BlendFactor::SrcAlpha;
    dev.state.destBlend = BlendFactor::InvSrcAlpha;
    std::string err;
    auto fx = compile(kEffect, &err, &dev);
    ASSERT_TRUE(fx) << err;
    unsigned passes = 0;
    // No technique has been chosen, so begin runs the first one, RenderPost, and reports its two
    // passes.
    ASSERT_EQ(fx->begin(&passes, 0), 0);
    EXPECT_EQ(passes, 2u);
    ASSERT_EQ(fx->beginPass(0), 0);
    ASSERT_TRUE(dev.state.pixelPass);
    // Pass First names no blend states, so the device keeps the blending it had.
    EXPECT_FALSE(dev.state.alphaBlendEnable);
    ASSERT_EQ(fx->endPass(), 0);
    ASSERT_EQ(fx->beginPass(1), 0);
    EXPECT_TRUE(dev.state.alphaBlendEnable);
    EXPECT_EQ(dev.state.srcBlend, BlendFactor::One);
    EXPECT_EQ(dev.state.destBlend, BlendFactor::One);
    // The pass object carries its own blend settings besides those written to the device.
    EXPECT_EQ(dev.state.pixelPass->blend,
              (platform::gpu::BlendState{true, BlendFactor::One, BlendFactor::One}));
    ASSERT_EQ(fx->endPass(), 0);
    ASSERT_EQ(fx->end(), 0);
    EXPECT_FALSE(dev.state.alphaBlendEnable);
    EXPECT_EQ(dev.state.srcBlend, BlendFactor::SrcAlpha);
    EXPECT_EQ(dev.state.destBlend, BlendFactor::InvSrcAlpha);
    // No pixel pass was set before begin, so restoring means clearing it again.
    EXPECT_FALSE(dev.state.pixelPass);

    // Without saving, the last pass's state stays.
    ASSERT_EQ(fx->begin(nullptr, ShaderEffect::kDoNotSaveState), 0);
    ASSERT_EQ(fx->beginPass(1), 0);
    fx->endPass();
    fx->end();
    EXPECT_TRUE(dev.state.alphaBlendEnable);
    EXPECT_TRUE(dev.state.pixelPass);
}

TEST(EffectObject, CallsOutOfOrderAreRefused) {
    auto fx = compile(kEffect);
    ASSERT_TRUE(fx);
    const HRESULT bad = ShaderEffect::kInvalidCall;
    EXPECT_EQ(fx->beginPass(0), bad) << "pass before begin";
    EXPECT_EQ(fx->endPass(), bad);
    EXPECT_EQ(fx->end(), bad);
    EXPECT_EQ(fx->setTechnique(fx->parameterByName("g_Name")), bad) << "not a technique";
    // A null count pointer is accepted when the caller does not need the number of passes.
    ASSERT_EQ(fx->begin(nullptr, 0), 0);
    EXPECT_EQ(fx->begin(nullptr, 0), bad) << "begin twice";
    // A refused call leaves the sequence where it was: pass 0 can still begin right after this,
    // and the refused second begin needs no end of its own.
    EXPECT_EQ(fx->beginPass(2), bad) << "no such pass";
    ASSERT_EQ(fx->beginPass(0), 0);
    EXPECT_EQ(fx->beginPass(1), bad) << "pass inside a pass";
    EXPECT_EQ(fx->setTechnique(fx->techniqueByName("Plain")), bad) << "technique change while running";
    ASSERT_EQ(fx->endPass(), 0);
    EXPECT_EQ(fx->endPass(), bad);
    ASSERT_EQ(fx->end(), 0);
    // The same change that was refused while running is accepted once end has been called, and the
    // next begin reports Plain's single pass.
    ASSERT_EQ(fx->setTechnique(fx->techniqueByName("Plain")), 0);
    unsigned passes = 0;
    ASSERT_EQ(fx->begin(&passes, 0), 0);
    EXPECT_EQ(passes, 1u);
    fx->end();
    // An effect without techniques cannot begin.
    auto empty = compile("float g;");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->begin(&passes, 0), bad);
    // The device notifications succeed even for an effect that has no technique to run.
    EXPECT_EQ(empty->onLostDevice(), 0);
    EXPECT_EQ(empty->onResetDevice(), 0);
}

TEST(EffectObject, PassStatesAreSnapshotsUntilChangesAreCommitted) {
    auto fx = compile(kEffect);
    ASSERT_TRUE(fx);
    Image white(1, 1, {0xFFFFFFFFu}), grey(1, 1, {0xFF808080u});
    fx->setTexture(fx->parameterByName("g_Textur_SRC"), &white);
    fx->begin(nullptr, 0);
    fx->beginPass(0);
    // This keeps the pass as it is now. It must stay usable after commitChanges has replaced the
    // active one, since it is drawn with further down.
    auto before = fx->activePass();
    fx->setFloat(fx->parameterByName("g_Float_Param1"), 1.0f);
    fx->setTexture(fx->parameterByName("g_Textur_SRC"), &grey);
    // Setting parameters inside a pass does not touch the active pass; the new values only reach
    // it through commitChanges.
    EXPECT_EQ(fx->activePass(), before);
    ASSERT_EQ(fx->commitChanges(), 0);
    auto after = fx->activePass();
    float u = 0.5f, v = 0.5f;
    std::uint32_t a = 0, b = 0;
    // A recorded draw keeps what it was recorded with.
    platform::gpu::runSpan(*before, 1, &u, &v, nullptr, nullptr, &a);
    platform::gpu::runSpan(*after, 1, &u, &v, nullptr, nullptr, &b);
    // White times 0.5 is 127.5 per channel, stored as 0x80, alpha included. The committed pass
    // multiplies grey by 1.0 and so keeps alpha at 0xFF, which tells the two results apart.
    // g_Offsets has no initial value and adds nothing.
    EXPECT_EQ(a, 0x80808080u);
    EXPECT_EQ(b, 0xFF808080u);
    fx->endPass();
    fx->end();
}

TEST(EffectObject, FilesAreReadThroughTheResolver) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("Blur.fx"),
                           "float4 PS() : COLOR0 { return 1; }\r\n"
                           "technique RenderPost { pass P { PixelShader = compile ps_2_0 PS(); } }\r\n");
    testsupport::writeFile(dir.file("broken.fx"), "float4 PS() : COLOR0 {\r\n  return 1 +;\r\n}\r\n");
    std::unique_ptr<ShaderEffect> fx;
    std::string err;
    // The file was written as Blur.fx; asking for it in capitals and with a backslash must still
    // find it. A null device is enough for compiling.
    EXPECT_EQ(ShaderEffect::createFromFile(nullptr, dir.path() + "\\BLUR.FX", fx, &err), 0) << err;
    EXPECT_TRUE(fx);
    EXPECT_EQ(ShaderEffect::createFromFile(nullptr, dir.file("broken.fx"), fx, &err), E_FAIL);
    // A failed load empties the pointer, so the effect loaded before does not linger as if it were
    // the new one.
    EXPECT_FALSE(fx);
    // Line and column count from 1: in "  return 1 +;" the semicolon, where an operand was
    // expected, is column 13. The CRLF before it counts as one line break.
    EXPECT_NE(err.find("broken.fx(2,13): error: expected an expression"), std::string::npos) << err;
    EXPECT_EQ(ShaderEffect::createFromFile(nullptr, dir.file("missing.fx"), fx, &err), E_FAIL);
    // A missing file returns the same E_FAIL as a broken one, so only the message distinguishes
    // them.
    EXPECT_NE(err.find("cannot open"), std::string::npos) << err;
}

TEST(EffectSampleData, EveryEffectFileCompilesWithThePostEffectInterface) {
    const int files = forEachSampleEffect([](ShaderEffect& fx, const std::filesystem::path& file) {
        auto tech = fx.techniqueByName("RenderPost");
        // ASSERT returns from the lambda alone, ending the checks for this file but not the test
        // function.
        ASSERT_NE(tech, 0u) << file;
        ASSERT_NE(fx.parameterByName("g_Textur_SRC"), 0u) << file;
        for (unsigned p = 0; fx.pass(tech, p) != 0; ++p)
            EXPECT_TRUE(fx.module().techniques[0].passes[p].pixelProgram) << file << " pass " << p;
        // Shading one pixel of every pass works with nothing bound.
        for (unsigned p = 0; fx.pass(tech, p) != 0; ++p)
            shade(fx, {{0.5f, 0.5f, 0.5f, 0.5f}}, p);
    });
    // Without this check, finding no sample files would pass with nothing tested.
    EXPECT_GT(files, 0);
}

} // namespace
