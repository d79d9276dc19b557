// Effect combinations: children run as one step, the cancel that restores source, quad and scale,
// the fades of the children, cycles of names, and the sample "BlurMenu" on a known scene.
#include "PostEffectTestSupport.h"

#include "platform/gpu/Raster.h"
#include "platform/gpu/effect/PixelProgram.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace posteffecttest;

// "Half" renders and halves the quad; "Broken" cannot render (its effect file is missing).
const char* const kMembers =
    "<POST_EFFECT><NAME> \"Half\" </NAME><FX_NAME> \"Effekte\\Downsample.fx\" </FX_NAME></POST_EFFECT>"
    "<POST_EFFECT><NAME> \"Broken\" </NAME><FX_NAME> \"Effekte\\missing.fx\" </FX_NAME>"
    "<MAKE_ORIGINAL> \"1\" </MAKE_ORIGINAL></POST_EFFECT>"
    "<POST_EFFECT><NAME> \"FadeA\" </NAME><FX_NAME> \"Effekte\\Probe.fx\" </FX_NAME>"
    "<ALPHA_BLENDING> \"0\" \"1\" \"0.5\" </ALPHA_BLENDING></POST_EFFECT>"
    "<POST_EFFECT><NAME> \"FadeB\" </NAME><FX_NAME> \"Effekte\\Probe.fx\" </FX_NAME>"
    "<ALPHA_BLENDING> \"0\" \"1\" \"2\" </ALPHA_BLENDING></POST_EFFECT>"
    "<POST_EFFECT><NAME> \"Steady\" </NAME><FX_NAME> \"Effekte\\Probe.fx\" </FX_NAME></POST_EFFECT>";

std::string combination(const char* name, const char* list, const char* cancel) {
    std::string s = std::string("<PE_COMBINATION><NAME> \"") + name + "\" </NAME><POST_EFFECT_LISTE> " +
                    list + " </POST_EFFECT_LISTE>";
    if (cancel)
        s += std::string("<CANCEL_ON_FAILURE> \"") + cancel + "\" </CANCEL_ON_FAILURE>";
    return s + "</PE_COMBINATION>";
}

struct CancelCase {
    const char* label;
    const char* list;
    const char* cancel;
    bool rendered;
    bool sourceIsFirstChild; // else the source before the step
    float scaleX;
    bool newOriginal;
};

void PrintTo(const CancelCase& c, std::ostream* os) {
    *os << c.label;
}

class CombinationCancelTest : public PostEffectTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CombinationCancelTest, AChildThatDoesNotRenderCancelsTheStepOrIsPassedBy) {
    const CancelCase& c = GetParam();
    load(std::string(kMembers) + combination("C", c.list, c.cancel));
    std::unique_ptr<MyPostEffect> fx = manager->getPostEffect("C");
    auto* combo = dynamic_cast<MyPE_EffectCombination*>(fx.get());
    ASSERT_NE(combo, nullptr);
    combo->setManager(manager.get());
    combo->init();
    combo->update(0.01);
    const PostQuad before = manager->quad;
    const TextureSlot* start = manager->getOriginalSlot();
    const TextureSlot* source = start;
    combo->render(manager->quad, manager->vertexBuffer.get(), manager->scaleX, manager->scaleY, source);
    EXPECT_EQ(combo->hasRendered(), c.rendered);
    EXPECT_EQ(source, c.sourceIsFirstChild ? combo->children.front()->getOutputSlot() : start);
    EXPECT_FLOAT_EQ(manager->scaleX, c.scaleX);
    if (c.scaleX == 1.f) {
        EXPECT_EQ(manager->quad, before);
        PostQuad uploaded;
        std::memcpy(uploaded.data(), manager->vertexBuffer->data(), sizeof uploaded);
        EXPECT_EQ(uploaded, before);
    }
    EXPECT_EQ(combo->isNewOriginal(), c.newOriginal);
}

INSTANTIATE_TEST_SUITE_P(
    Cancel, CombinationCancelTest,
    ::testing::Values(CancelCase{"cancel restores what was before the first child", "\"Half\" \"Broken\"",
                                 nullptr, false, false, 1.f, false},
                      CancelCase{"without cancel the broken child is passed by", "\"Half\" \"Broken\"", "0",
                                 true, true, 0.5f, false},
                      CancelCase{"names without effects render nothing and count as rendered",
                                 "\"nobody\" \"none\"", "1", true, false, 1.f, false}));

TEST_F(PostEffectTest, TheLastChildAnswersWhetherTheCombinationMadeANewOriginal) {
    load(std::string(kMembers) + combination("C", "\"Half\" \"Broken\"", "0"));
    auto* combo = static_cast<MyPE_EffectCombination*>(chainCopy("C"));
    ASSERT_EQ(combo->children.size(), 2u);
    // Broken carries MAKE_ORIGINAL but never renders.
    combo->children.back()->rendered = true;
    EXPECT_TRUE(combo->isNewOriginal());
    EXPECT_EQ(combo->findEffect("Half"), combo->children.front().get());
    EXPECT_EQ(combo->findEffect("nobody"), nullptr);
}

struct CombinationFadeCase {
    const char* label;
    const char* list;
    bool fadeOut;
    bool fadingAfterHalfASecond;
};

void PrintTo(const CombinationFadeCase& c, std::ostream* os) {
    *os << c.label;
}

class CombinationFadeTest : public PostEffectTest,
                            public ::testing::WithParamInterface<CombinationFadeCase> {};

TEST_P(CombinationFadeTest, TheFirstFadingChildDecides) {
    const CombinationFadeCase& c = GetParam();
    load(std::string(kMembers) + combination("C", c.list, nullptr));
    MyPostEffect* combo = chainCopy("C");
    combo->fadeIn();
    manager->update(1.0);
    if (c.fadeOut)
        combo->fadeOut();
    EXPECT_FALSE(combo->isFading());
    manager->update(0.25);
    EXPECT_FALSE(combo->isFading());
    manager->update(0.25);
    EXPECT_EQ(combo->isFading(), c.fadingAfterHalfASecond);
}

INSTANTIATE_TEST_SUITE_P(
    Fades, CombinationFadeTest,
    ::testing::Values(CombinationFadeCase{"fading out over half a second", "\"Steady\" \"FadeA\" \"FadeB\"",
                                          true, true},
                      CombinationFadeCase{"fading in never counts as faded out", "\"FadeA\"", false, false},
                      CombinationFadeCase{"children that do not fade", "\"Steady\" \"Half\"", true, false}));

TEST_F(PostEffectTest, ACombinationNamingItselfOrACycleIsBuiltOnceAndLogged) {
    load(std::string(kMembers) + combination("Self", "\"Self\" \"Steady\"", nullptr) +
         combination("Ping", "\"Pong\"", nullptr) + combination("Pong", "\"Ping\" \"Steady\"", nullptr));
    auto* self = static_cast<MyPE_EffectCombination*>(chainCopy("Self"));
    ASSERT_EQ(self->children.size(), 1u);
    EXPECT_EQ(self->children[0]->name, "Steady");
    auto* ping = static_cast<MyPE_EffectCombination*>(chainCopy("Ping"));
    ASSERT_EQ(ping->children.size(), 1u);
    auto* pong = static_cast<MyPE_EffectCombination*>(ping->children[0].get());
    ASSERT_EQ(pong->children.size(), 1u);
    EXPECT_EQ(pong->children[0]->name, "Steady");
    EXPECT_NE(log("Effects_Log.txt").find("Self wird schon initialisiert"), std::string::npos);
    EXPECT_NE(log("Effects_Log.txt").find("Ping wird schon initialisiert"), std::string::npos);
    scene.left = scene.right = 0xFF808080;
    frame();
    EXPECT_TRUE(self->hasRendered());
    EXPECT_TRUE(ping->hasRendered());
}

// ---- the sample "BlurMenu" ---------------------------------------------------------------------

/// The sample file's "BlurMenu" over a uniform scene: every blur of a uniform image is the image,
/// so the result is the original mixed with its darkened, desaturated self by the fade value.
std::uint32_t expectedBlurMenu(std::uint32_t scene, float fade) {
    const float r = float(platform::redOf(scene)) / 255.f, g = float(platform::greenOf(scene)) / 255.f,
                b = float(platform::blueOf(scene)) / 255.f;
    const float grey = r * 0.299f + g * 0.587f + b * 0.114f;
    auto channel = [&](float c) {
        const float blurred = std::min(1.f, (grey + (c - grey) * 0.6f) * 0.8f);
        return unsigned(std::lround((c + (blurred - c) * fade) * 255.f));
    };
    return platform::makeArgb(255, channel(r), channel(g), channel(b));
}

class BlurMenuTest : public PostEffectTest {
protected:
    void SetUp() override {
        PostEffectTest::SetUp();
        manager = std::make_unique<MyPostEffectManager>();
        std::unique_ptr<Node> root =
            Node::load(std::string(DW_SOURCE_DIR) + "/data/files/Effekte/PostEffects.efx", nullptr);
        ASSERT_NE(root, nullptr);
        manager->load(root.get(), nullptr);
    }

    /// A copy of the chain's BlurMenu, faded in completely.
    MyPostEffect* fullBlur() {
        MyPostEffect* blur = chainCopy("BlurMenu");
        blur->fadeIn();
        manager->update(1.0);
        return blur;
    }
};

TEST_F(BlurMenuTest, FadesInOverTheSceneAndOutAgain) {
    scene.left = scene.right = 0xFF3070C0;
    MyPostEffect* blur = chainCopy("BlurMenu");
    ASSERT_EQ(static_cast<MyPE_EffectCombination*>(blur)->children.size(), 4u);
    blur->fadeIn();
    manager->update(0.0);
    const std::uint32_t start = frame();
    manager->update(1.0);
    const std::uint32_t full = frame();
    const auto near = [](std::uint32_t a, std::uint32_t b) {
        for (int shift = 0; shift < 32; shift += 8)
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 1)
                return false;
        return true;
    };
    EXPECT_TRUE(near(start, 0xFF3070C0)) << std::hex << start;
    EXPECT_TRUE(near(full, expectedBlurMenu(0xFF3070C0, 1.f))) << std::hex << full;
    EXPECT_TRUE(near(backPixel(0, 0), full)) << std::hex << backPixel(0, 0);
    EXPECT_TRUE(near(backPixel(1023, 767), full)) << std::hex << backPixel(1023, 767);
    EXPECT_FALSE(blur->isFading());
    blur->fadeOut();
    manager->update(1.0);
    EXPECT_TRUE(blur->isFading());
    EXPECT_TRUE(near(frame(), 0xFF3070C0)) << std::hex << backPixel(512, 384);
}

TEST_F(BlurMenuTest, AnEdgeIsBlurredAcrossSeveralPixels) {
    scene.left = 0xFF000000;
    scene.right = 0xFFFFFFFF;
    fullBlur();
    frame();
    // Far from the edge the halves keep their (darkened) colour; next to it they mix.
    EXPECT_EQ(platform::greenOf(backPixel(100, 384)), 0u);
    EXPECT_EQ(platform::greenOf(backPixel(900, 384)), 204u); // 0.8 of white
    const unsigned nearEdge = platform::greenOf(backPixel(510, 384));
    EXPECT_GT(nearEdge, 10u);
    EXPECT_LT(nearEdge, 194u);
}

// Each job ends with every worker waiting for the slowest band: the chain is one job for the
// scene and one for each pass with the clear of its target, the last pass drawing onto the screen.
// Drawn again over the same scene with the same settings, the chain keeps what it drew and
// rasterises nothing.
TEST_F(BlurMenuTest, RunsAsOneJobForTheSceneAndEachPassAndNoneWhenNothingChanged) {
    fullBlur();
    frame();
    gpu::Device* device = d3d->getDevice();
    const std::uint64_t before = device->jobsRasterised();
    frame();
    EXPECT_EQ(device->jobsRasterised() - before, 0u);
    const bool was = gpu::setFrameReuse(false);
    const std::uint64_t drawnInFull = device->jobsRasterised();
    frame();
    EXPECT_EQ(device->jobsRasterised() - drawnInFull, 5u);
    gpu::setFrameReuse(was);
}

TEST_F(BlurMenuTest, GivesTheSamePixelsOnOneWorkerAndOnManyWithEitherVmLoop) {
    scene.left = 0xFF102030;
    scene.right = 0xFFF0C080;
    fullBlur();
    struct Way {
        const char* what;
        int workers;
        bool wide;
    };
    const Way ways[] = {{"one worker", 1, true}, {"eight workers", 8, true}, {"eight, plain loop", 8, false}};
    std::vector<std::uint32_t> first;
    for (const Way& way : ways) {
        gpu::rasterizer().setWorkerCount(way.workers);
        gpu::setWideKernels(way.wide);
        frame();
        d3d->getDevice()->flush();
        const auto& pixels = d3d->getBackBuffer()->image().pixels;
        const std::vector<std::uint32_t> shown(pixels.begin(), pixels.end());
        if (first.empty())
            first = shown;
        else
            EXPECT_TRUE(shown == first) << way.what;
    }
    gpu::setWideKernels(true);
    gpu::rasterizer().setWorkerCount(0);
    // The edge between the halves is blurred, so the frame holds more than the two colours.
    EXPECT_NE(first[std::size_t(384 * 1024 + 510)], first[std::size_t(384 * 1024 + 100)]);
}

} // namespace

namespace {

/// Every pixel of the back buffer.
std::vector<std::uint32_t> backBufferPixels(D3D* d3d) {
    d3d->getDevice()->flush();
    const auto& pixels = d3d->getBackBuffer()->image().pixels;
    return {pixels.begin(), pixels.end()};
}

/// Fills the output target of each member with a colour no pass writes, so a member whose
/// passes run (each begins by clearing its target) is seen afterwards.
void markOutputs(D3D* d3d, MyPE_EffectCombination* blur, platform::Color mark) {
    gpu::Device* device = d3d->getDevice();
    gpu::Ref<gpu::Surface> previous;
    device->getRenderTarget(0, previous.put());
    for (const auto& child : blur->children) {
        ASSERT_TRUE(child->targetSurfaces[0]) << child->getName();
        device->setRenderTarget(0, child->targetSurfaces[0].get());
        device->clear(0, nullptr, gpu::kClearTarget, mark, 1.f, 0);
    }
    device->setRenderTarget(0, previous.get());
}

// Put into the chain as the level start does it (no fade-in, its fade at 0), the blur's mix
// shows the original image alone, which its program proves: the blur passes before it are
// passed by, with the same pixels on the screen as running them, until the fade starts. (The
// jobs are counted with every frame drawn in full: the device would keep the repeated ones.)
TEST_F(BlurMenuTest, AtFadeZeroTheMixShowsTheSceneAndTheBlurPassesBeforeItArePassedBy) {
    struct FullFrames {
        bool was = gpu::setFrameReuse(false);
        ~FullFrames() { gpu::setFrameReuse(was); }
    } fullFrames;
    constexpr platform::Color kMark = 0xFF12AB34;
    scene.left = 0xFF000000; // an edge, which any blur would change
    scene.right = 0xFFFFFFFF;
    frame();
    const std::vector<std::uint32_t> without = backBufferPixels(d3d);

    auto* blur = static_cast<MyPE_EffectCombination*>(chainCopy("BlurMenu"));
    ASSERT_EQ(blur->children.size(), 4u);
    const MyPostEffect* mix = blur->children.back().get();
    gpu::Device* device = d3d->getDevice();
    for (int i = 0; i < 3; ++i) {
        markOutputs(d3d, blur, kMark);
        manager->update(0.016);
        const std::uint64_t jobs = device->jobsRasterised();
        frame();
        EXPECT_TRUE(backBufferPixels(d3d) == without) << "frame " << i << " differs from the scene";
        EXPECT_EQ(device->jobsRasterised() - jobs, 2u) << "the scene and the mix";
        EXPECT_TRUE(blur->hasRendered());
        for (const auto& child : blur->children) {
            EXPECT_TRUE(child->hasRendered()) << child->getName();
            if (child.get() != mix) {
                EXPECT_EQ(pixelOf(child->getOutputSlot(), 0, 0), kMark) << child->getName() << " ran a pass";
            }
        }
        EXPECT_FLOAT_EQ(manager->scaleX, 1.f);
    }

    // The first frame of the fade-in runs every pass again.
    markOutputs(d3d, blur, kMark);
    blur->fadeIn();
    manager->update(0.016);
    frame();
    EXPECT_TRUE(blur->hasRendered());
    for (const auto& child : blur->children) {
        if (child.get() != mix) {
            EXPECT_NE(pixelOf(child->getOutputSlot(), 0, 0), kMark) << child->getName();
        }
    }
    EXPECT_FALSE(backBufferPixels(d3d) == without);

    // Faded out again, the screen shows the scene once more.
    blur->fadeOut();
    manager->update(1.0);
    frame();
    EXPECT_TRUE(backBufferPixels(d3d) == without);
}

/// What a member's output target holds: its pixels and its content version.
struct TargetImage {
    std::vector<std::uint32_t> pixels;
    std::uint64_t version = 0;
    bool operator==(const TargetImage&) const = default;
};

TargetImage imageOf(const TextureSlot* slot) {
    if (!slot || !*slot)
        return {};
    D3D::getInstance()->getDevice()->flush();
    const auto& image = (*slot)->levelImage(0);
    TargetImage out{{}, (*slot)->contentVersion()};
    for (int y = 0; y < image.height; ++y)
        out.pixels.insert(out.pixels.end(), image.row(y), image.row(y) + image.width);
    return out;
}

// A member passed by keeps what its last pass left in its target, untouched: the same pixels and
// the same content version, so a later reader takes it as unchanged. And it runs no pass: after a
// real blur the scene changes and the blur fades out, where any pass of the blur's members would
// now draw another image; with frames reused, as the game draws them, the frame rasterises the
// new scene and the mix that shows it, nothing else.
TEST_F(BlurMenuTest, APassedByMemberKeepsItsLastImageAndRunsNoPass) {
    scene.left = 0xFF000000;
    scene.right = 0xFFFFFFFF;
    auto* blur = static_cast<MyPE_EffectCombination*>(fullBlur());
    frame();
    ASSERT_EQ(blur->children.size(), 4u);
    const MyPostEffect* mix = blur->children.back().get();
    std::vector<TargetImage> blurred;
    for (const auto& child : blur->children)
        blurred.push_back(imageOf(child->getOutputSlot()));

    scene.left = 0xFF2040C0;
    scene.right = 0xFFC04020;
    blur->fadeOut();
    manager->update(1.0);
    gpu::Device* device = d3d->getDevice();
    const std::uint64_t jobs = device->jobsRasterised();
    EXPECT_EQ(frame(100, 384), 0xFF2040C0u) << "the mix shows the scene alone";
    EXPECT_EQ(device->jobsRasterised() - jobs, 2u) << "the scene and the mix";
    EXPECT_EQ(blur->membersDrawn, 1);
    for (std::size_t i = 0; i < blur->children.size(); ++i) {
        const MyPostEffect& child = *blur->children[i];
        if (&child == mix)
            continue;
        EXPECT_TRUE(child.hasRendered()) << child.getName() << " counts as done for the chain";
        const TargetImage now = imageOf(child.getOutputSlot());
        EXPECT_EQ(now.version, blurred[i].version) << child.getName();
        EXPECT_TRUE(now.pixels == blurred[i].pixels) << child.getName() << " holds another image";
    }
}

// A member whose fade stands at 0 leaves the other members running: a combination draws what
// its members draw one after another in the chain. Grey shows its source in grey at fade 0; Mix
// shows the original at fade 0, so the member before it is passed by.
struct FadeZeroCase {
    const char* label;
    std::vector<const char*> members;
    bool firstPassedBy;
};

void PrintTo(const FadeZeroCase& c, std::ostream* os) {
    *os << c.label;
}

class CombinationFadeZeroTest : public PostEffectTest, public ::testing::WithParamInterface<FadeZeroCase> {};

TEST_P(CombinationFadeZeroTest, AMemberAtFadeZeroDoesNotSwitchOffTheOthers) {
    const FadeZeroCase& c = GetParam();
    const char* const kFading =
        "<POST_EFFECT><NAME> \"Grey\" </NAME><FX_NAME> \"Effekte\\Grey.fx\" </FX_NAME>"
        "<ALPHA_BLENDING> \"0\" \"1\" \"0.5\" </ALPHA_BLENDING></POST_EFFECT>"
        "<POST_EFFECT><NAME> \"Mix\" </NAME><FX_NAME> \"Effekte\\Mix.fx\" </FX_NAME>"
        "<ALPHA_BLENDING> \"0\" \"1\" \"0.5\" </ALPHA_BLENDING></POST_EFFECT>"
        "<POST_EFFECT><NAME> \"Halve\" </NAME><FX_NAME> \"Effekte\\Halve.fx\" </FX_NAME></POST_EFFECT>";
    testsupport::writeFile(work.file("Effekte/Grey.fx"),
                           probeEffect("pass P0 { PixelShader = compile ps_2_0 GreyPS(); }"));
    testsupport::writeFile(work.file("Effekte/Mix.fx"),
                           probeEffect("pass P0 { PixelShader = compile ps_2_0 MixPS(); }"));
    std::string list;
    for (const char* m : c.members)
        list += std::string("\"") + m + "\" ";
    load(std::string(kFading) + combination("C", list.c_str(), nullptr));
    scene.left = 0xFFC08040;
    scene.right = 0xFF2060E0;

    // The members one after another in the chain.
    for (const char* m : c.members)
        chainCopy(m);
    manager->update(0.016);
    frame();
    const std::vector<std::uint32_t> oneByOne = backBufferPixels(d3d);
    manager->clearPostEffects();

    auto* combo = static_cast<MyPE_EffectCombination*>(chainCopy("C"));
    ASSERT_EQ(combo->children.size(), c.members.size());
    markOutputs(d3d, combo, 0xFF12AB34);
    manager->update(0.016);
    frame();
    EXPECT_TRUE(backBufferPixels(d3d) == oneByOne);
    EXPECT_TRUE(combo->hasRendered());
    for (const auto& child : combo->children)
        EXPECT_TRUE(child->hasRendered()) << child->getName();
    EXPECT_EQ(pixelOf(combo->children.front()->getOutputSlot(), 0, 0) == 0xFF12AB34u, c.firstPassedBy);
}

INSTANTIATE_TEST_SUITE_P(FadeZero, CombinationFadeZeroTest,
                         ::testing::Values(FadeZeroCase{"the fading member first", {"Grey", "Halve"}, false},
                                           FadeZeroCase{"the fading member last", {"Halve", "Grey"}, false},
                                           FadeZeroCase{"a mix at 0 last", {"Halve", "Mix"}, true}));

} // namespace
