// The chain's passes clear and draw only the part of their target that they write. What the
// screen shows must be what it shows when every pass clears its whole target, at every window
// size: for the sample menu blur (smaller stages, then a mix back over the screen), for a blend
// that fades at the end of smaller stages, and for a reader that samples all of a smaller stage's
// target (which gets the rest of that target cleared before it reads).
#include "PostEffectTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace posteffecttest;

struct AreaCase {
    const char* label;
    std::vector<const char*> chain;
};

struct Size {
    int width;
    int height;
};

void PrintTo(const std::tuple<AreaCase, Size>& c, std::ostream* os) {
    *os << std::get<0>(c).label << " at " << std::get<1>(c).width << "x" << std::get<1>(c).height;
}

// Wide reads its source over the whole texture whatever part of it the stage before drew.
const char* const kWideProbe = R"(
float4 WidePS(float2 uv : TEXCOORD0, float2 full : TEXCOORD1) : COLOR0 { return tex2D(Src, full); }
technique RenderPost { pass P0 { PixelShader = compile ps_2_0 WidePS(); } }
)";

class PassAreaTest : public PostEffectTest, public ::testing::WithParamInterface<std::tuple<AreaCase, Size>> {
protected:
    void SetUp() override {
        const Size size = std::get<1>(GetParam());
        resolution = "\"" + std::to_string(size.width) + "\" \"" + std::to_string(size.height) + "\"";
        PostEffectTest::SetUp();
        testsupport::writeFile(work.file("Effekte/Wide.fx"), std::string(kProbeHeader) + kWideProbe);
        std::string file =
            testsupport::readFile(std::string(DW_SOURCE_DIR) + "/data/files/Effekte/PostEffects.efx");
        const std::string wide =
            "<POST_EFFECT><NAME> \"Wide\" </NAME><FX_NAME> \"Effekte\\Wide.fx\" </FX_NAME></POST_EFFECT>\r\n";
        file.insert(file.rfind("</POSTEFFECTS>"), wide);
        manager = std::make_unique<MyPostEffectManager>();
        std::unique_ptr<Node> root = Node::parse(file);
        ASSERT_NE(root, nullptr);
        manager->load(root.get(), nullptr);
    }

    /// The frames of one sequence through a fresh copy of the chain: the fades starting, moving
    /// and standing, then the scene changing under the standing effects.
    std::vector<std::vector<std::uint32_t>> play(bool wholeClears) {
        const bool was = setWholeTargetClears(wholeClears);
        manager->clearPostEffects();
        scene.left = 0xFF000000;
        scene.right = 0xFFF0C080;
        chain.clear();
        for (const char* name : std::get<0>(GetParam()).chain) {
            chain.push_back(chainCopy(name));
            chain.back()->fadeIn();
        }
        std::vector<std::vector<std::uint32_t>> frames;
        const double steps[] = {0.0, 0.1, 0.1, 1.0, 0.016, 0.016};
        for (double seconds : steps) {
            manager->update(seconds);
            frame();
            frames.push_back(shown());
        }
        scene.left = 0xFF2040A0;
        manager->update(0.016);
        frame();
        frames.push_back(shown());
        setWholeTargetClears(was);
        return frames;
    }
    std::vector<std::uint32_t> shown() {
        d3d->getDevice()->flush();
        const auto& pixels = d3d->getBackBuffer()->image().pixels;
        return {pixels.begin(), pixels.end()};
    }

    std::vector<MyPostEffect*> chain;
};

TEST_P(PassAreaTest, ShowsTheFramesOfPassesThatClearTheirWholeTarget) {
    const Size size = std::get<1>(GetParam());
    ASSERT_EQ(d3d->getWidth(), size.width);
    ASSERT_EQ(d3d->getHeight(), size.height);
    const auto whole = play(true);
    const auto part = play(false);
    ASSERT_EQ(part.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i)
        EXPECT_TRUE(part[i] == whole[i]) << "frame " << i;
    // The frames show the effect: where the scene is light, the standing effects show otherwise.
    const std::size_t light =
        std::size_t(size.height / 2) * std::size_t(size.width) + std::size_t(3 * size.width / 4);
    EXPECT_NE(whole[4][light], scene.right);

    // A stage at half size draws into a quarter of its target and leaves the rest untouched.
    MyPostEffect* first = chain.front();
    if (auto* combination = dynamic_cast<MyPE_EffectCombination*>(first))
        first = combination->children.front().get();
    ASSERT_EQ(first->getName(), "Downsample");
    EXPECT_NE(pixelOf(first->getOutputSlot(), size.width / 4, size.height / 4), 0u);
    const std::uint32_t far = pixelOf(first->getOutputSlot(), size.width - 1, size.height - 1);
    if (std::get<0>(GetParam()).chain.back() == std::string("Wide"))
        EXPECT_EQ(far, 0xFF000000u) << "cleared for the reader of the whole target";
    else
        EXPECT_EQ(far, 0u) << "never written";
}

INSTANTIATE_TEST_SUITE_P(Chains, PassAreaTest,
                         ::testing::Combine(::testing::Values(AreaCase{"the menu blur", {"BlurMenu"}},
                                                              AreaCase{"a blend after smaller stages",
                                                                       {"Downsample", "Weich", "Grau"}},
                                                              AreaCase{"a reader of a whole smaller stage",
                                                                       {"Downsample", "Wide"}}),
                                            ::testing::Values(Size{800, 600}, Size{1024, 768},
                                                              Size{1920, 1080})));

} // namespace
