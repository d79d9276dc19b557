#pragma once
// A headless device (1024 x 768 unless the test says otherwise) with the sample effect files and a few probe
// effects in the working folder, a post-effect manager of the test's own, and a scene drawer that fills the
// target.
#include "GfxTestSupport.h"

#include "core/Node.h"
#include "gfx/MyPE_EffectCombination.h"
#include "gfx/MyPostEffectManager.h"
#include "gfx/PostEffects.h"

#include <filesystem>
#include <memory>
#include <string>

namespace posteffecttest {

using namespace gfxtest;
namespace gpu = platform::gpu;

/// Writes its colour over the whole target, or a left and a right half in two colours.
class FillScene final : public PostEffectScene {
public:
    void drawScene() override {
        ++calls;
        gpu::Device* d = D3D::getInstance()->getDevice();
        const int w = d->targetWidth(), h = d->targetHeight();
        d->clear(0, nullptr, gpu::kClearTarget, left, 1.f, 0);
        const platform::Rect rightHalf{w / 2, 0, w, h};
        d->clear(1, &rightHalf, gpu::kClearTarget, right, 1.f, 0);
    }
    platform::Color left = 0xFF336699;
    platform::Color right = 0xFF336699;
    int calls = 0;
};

// Probe effects. Probe writes its parameters as a colour: red float1, green float2, blue vec1.x,
// alpha vec2.x. Fill writes vec1. ShowOrg shows the original image. TwoPass copies the source
// through a pass that halves the quad and one that doubles it. NoPass has no pass at all. Halve
// halves the source's colour channels and keeps its alpha. GreyPS greys the source by float1 (0
// all grey); MixPS mixes the source over the original by float1 (0 the original alone).
inline const char* const kProbeHeader = R"(
texture g_Textur_SRC;
texture g_Textur_ORG;
float g_time;
float g_Float_Param1;
float g_Float_Param2;
float4 g_Vec4_Param1;
float4 g_Vec4_Param2;
sampler2D Src = sampler_state { Texture = <g_Textur_SRC>; MinFilter = POINT; MagFilter = POINT;
                                AddressU = CLAMP; AddressV = CLAMP; };
sampler2D Org = sampler_state { Texture = <g_Textur_ORG>; MinFilter = POINT; MagFilter = POINT;
                                AddressU = CLAMP; AddressV = CLAMP; };
float4 ProbePS() : COLOR0 { return float4(g_Float_Param1, g_Float_Param2, g_Vec4_Param1.x, g_Vec4_Param2.x); }
float4 FillPS() : COLOR0 { return g_Vec4_Param1; }
float4 OrgPS(float2 uv : TEXCOORD0, float2 full : TEXCOORD1) : COLOR0 { return tex2D(Org, full); }
float4 CopyPS(float2 uv : TEXCOORD0) : COLOR0 { return tex2D(Src, uv); }
float4 HalvePS(float2 uv : TEXCOORD0) : COLOR0 { float4 c = tex2D(Src, uv); return float4(c.rgb * 0.5, c.a); }
float4 GreyPS(float2 uv : TEXCOORD0) : COLOR0 {
    float4 c = tex2D(Src, uv);
    float g = dot(c.rgb, float3(0.299, 0.587, 0.114));
    return float4(lerp(g.xxx, c.rgb, g_Float_Param1), c.a);
}
float4 MixPS(float2 uv : TEXCOORD0, float2 full : TEXCOORD1) : COLOR0 {
    float4 o = tex2D(Org, full);
    return float4(lerp(o.rgb, tex2D(Src, uv).rgb, saturate(g_Float_Param1)), 1.0);
}
)";

inline std::string probeEffect(const std::string& technique) {
    return std::string(kProbeHeader) + "technique RenderPost {" + technique + "}\n";
}

/// A post-effects file from its children.
inline std::string efx(const std::string& children) {
    return "<>\r\n \t</>\r\n<POSTEFFECTS>\r\n" + children + "\r\n</POSTEFFECTS>\r\n";
}

class PostEffectTest : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        namespace fs = std::filesystem;
        const fs::path samples = fs::path(DW_SOURCE_DIR) / "data" / "files" / "Effekte";
        for (const auto& entry : fs::directory_iterator(samples))
            if (entry.path().extension() == ".fx")
                testsupport::writeFile(work.file("Effekte/" + entry.path().filename().string()),
                                       testsupport::readFile(entry.path().string()));
        testsupport::writeFile(work.file("Effekte/Probe.fx"),
                               probeEffect("pass P0 { PixelShader = compile ps_2_0 ProbePS(); }"));
        testsupport::writeFile(work.file("Effekte/Fill.fx"),
                               probeEffect("pass P0 { PixelShader = compile ps_2_0 FillPS(); }"));
        testsupport::writeFile(work.file("Effekte/ShowOrg.fx"),
                               probeEffect("pass P0 { PixelShader = compile ps_2_0 OrgPS(); }"));
        testsupport::writeFile(
            work.file("Effekte/TwoPass.fx"),
            probeEffect("pass Down < float fScaleX = 0.5; float fScaleY = 0.25; > { PixelShader = compile "
                        "ps_2_0 CopyPS(); }\n pass Up < float fScaleX = 2.0; float fScaleY = 4.0; > { "
                        "PixelShader = compile ps_2_0 CopyPS(); }"));
        testsupport::writeFile(work.file("Effekte/NoPass.fx"), probeEffect(""));
        testsupport::writeFile(work.file("Effekte/Halve.fx"),
                               probeEffect("pass P0 { PixelShader = compile ps_2_0 HalvePS(); }"));
        d3d = startDevice(displayConfig(resolution, "\"60\" \"22\"", "\"0\""));
        gpu::rasterizer().setWorkerCount(0);
    }
    void TearDown() override {
        setPostEffectMouseReader(nullptr);
        manager.reset();
        GfxTest::TearDown();
    }

    /// A manager of the test's own, loaded from the children of a post-effects file.
    MyPostEffectManager& load(const std::string& children) {
        manager = std::make_unique<MyPostEffectManager>();
        std::unique_ptr<Node> root = Node::parse(efx(children));
        EXPECT_NE(root, nullptr);
        manager->load(root.get(), nullptr);
        return *manager;
    }
    /// A copy of a loaded effect, put into the chain (the chain owns it).
    MyPostEffect* chainCopy(const char* name) {
        std::unique_ptr<MyPostEffect> copy = manager->getPostEffect(name);
        EXPECT_NE(copy, nullptr) << name;
        MyPostEffect* raw = copy.release();
        manager->addPostEffect(raw);
        return raw;
    }
    /// One frame through the manager; the back buffer's pixel afterwards.
    std::uint32_t frame(int x = 512, int y = 384) {
        manager->setGame(&scene);
        manager->render();
        return backPixel(x, y);
    }
    std::uint32_t backPixel(int x, int y) const {
        d3d->getDevice()->flush();
        return d3d->getBackBuffer()->image().row(y)[x];
    }
    static std::uint32_t pixelOf(const TextureSlot* slot, int x, int y) {
        if (!slot || !*slot)
            return 0xDEADBEEF;
        D3D::getInstance()->getDevice()->flush();
        return (*slot)->levelImage(0).row(y)[x];
    }

    /// The window size, as the settings file gives it (set before SetUp).
    std::string resolution = "\"1024\" \"768\"";
    D3D* d3d = nullptr;
    FillScene scene;
    std::unique_ptr<MyPostEffectManager> manager;
};

/// A node from the children of one effect node, e.g. node("PE_LIGHT", "<NAME> \"L\" </NAME>").
inline std::unique_ptr<Node> effectNode(const std::string& type, const std::string& keys) {
    std::unique_ptr<Node> root = Node::parse(efx("<" + type + ">" + keys + "</" + type + ">"));
    if (!root || !root->getChild(0, type))
        return nullptr;
    return root->getChild(0, type)->clone();
}

} // namespace posteffecttest
