// The post-effect pass, the nine effect types and the manager's chain on a 1024 x 768 device.
#include "PostEffectTestSupport.h"
#include "platform/backend/headless/HeadlessGpu.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace posteffecttest;
using platform::Vec4;

// Compares with EXPECT_FLOAT_EQ, which allows a few units in the last place, because expected
// values such as 100 / 1024 are calculated. Each component is checked on its own, so a failure
// names the one that differs.
void expectVec(const Vec4& actual, const Vec4& expected) {
    EXPECT_FLOAT_EQ(actual.x, expected.x);
    EXPECT_FLOAT_EQ(actual.y, expected.y);
    EXPECT_FLOAT_EQ(actual.z, expected.z);
    EXPECT_FLOAT_EQ(actual.w, expected.w);
}

// ---- keys and conversions ----------------------------------------------------------------------

struct KeyCase {
    const char* label;
    const char* type;
    // Raw text placed after the NAME element, so a case can give several keys, or a general and a
    // specific one together.
    const char* keys;
    const char* className;
    float float1, float2;
    Vec4 vec1, vec2;
};

// GoogleTest finds this overload through the namespace of the type, so it has to stay beside
// KeyCase. Without it a failing case would be printed as bytes and not by its label.
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.label;
}

class PostEffectKeyTest : public PostEffectTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(PostEffectKeyTest, TheCopyIsOfTheTypesClassWithTheConvertedValues) {
    const KeyCase& c = GetParam();
    // Every case uses the name X, so one lookup serves all types; only the element's tag decides
    // which class is made.
    load(std::string("<") + c.type + "><NAME> \"X\" </NAME>" + c.keys + "</" + c.type + ">");
    std::unique_ptr<MyPostEffect> copy = manager->getPostEffect("X");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->className(), c.className);
    EXPECT_FLOAT_EQ(copy->float1.current, c.float1);
    EXPECT_FLOAT_EQ(copy->float2.current, c.float2);
    expectVec(copy->vec1.current, c.vec1);
    expectVec(copy->vec2.current, c.vec2);
    // A fresh copy must stand at its values at once, with no transition left to run.
    EXPECT_TRUE(copy->areTransitionsDone());
}

// Pixel values become fractions of the 1024 x 768 screen: an amplitude of 10 gives 10 / 1024, and
// a mouse at 256, 192 gives 0.25, 0.25. The first light and magnifier value is expected as 768 /
// 1024 = 0.75 whether the text says 5 or 0, and their third and fourth values pass unchanged.
// Vector components not given are 0, as "5" "6" becomes 5, 6, 0, 0. A type's own key beats
// PARAM_F_1, which still counts when that key is absent.
INSTANTIATE_TEST_SUITE_P(
    Types, PostEffectKeyTest,
    ::testing::Values(
        KeyCase{"base keys",
                "POST_EFFECT",
                "<PARAM_F_1> \"0.25\" </PARAM_F_1><PARAM_F_2> \"0.5\" </PARAM_F_2>"
                "<PARAM_V4_1> \"1\" \"2\" \"3\" \"4\" </PARAM_V4_1><PARAM_V4_2> \"5\" \"6\" </PARAM_V4_2>",
                "class MyPostEffect",
                0.25f,
                0.5f,
                {1, 2, 3, 4},
                {5, 6, 0, 0}},
        KeyCase{"saturation from the base key",
                "PE_SATURATE",
                "<PARAM_F_1> \"0.3\" </PARAM_F_1>",
                "class MyPE_Saturate",
                0.3f,
                0.f,
                {},
                {}},
        KeyCase{"saturation key wins",
                "PE_SATURATE",
                "<PARAM_F_1> \"0.3\" </PARAM_F_1><S\xC4TTIGUNG> \"0.8\" </S\xC4TTIGUNG>",
                "class MyPE_Saturate",
                0.8f,
                0.f,
                {},
                {}},
        KeyCase{"luminance",
                "PE_BRIGHT",
                "<LUMINANCE> \"1.5\" </LUMINANCE>",
                "class MyPE_Bright",
                1.5f,
                0.f,
                {},
                {}},
        KeyCase{"bloom blur",
                "PE_BLUR_BLOOM",
                "<BLOOM> \"0.7\" </BLOOM>",
                "class MyPE_BlurBloom",
                0.7f,
                0.f,
                {},
                {}},
        KeyCase{"bloom combination",
                "PE_BLOOM_COMBINE",
                "<BLOOM> \"0.6\" </BLOOM><ORG_IMAGE_FAKTOR> \"0.9\" </ORG_IMAGE_FAKTOR>",
                "class MyPE_BloomCombine",
                0.6f,
                0.9f,
                {},
                {}},
        KeyCase{"wobble amplitude in pixels",
                "PE_WOBBLE",
                "<AMPLITUDE> \"10\" </AMPLITUDE><SPEED_TILING> \"1\" \"2\" \"3\" \"4\" </SPEED_TILING>",
                "class MyPE_Wobble",
                10.f / 1024.f,
                0.f,
                {1, 2, 3, 4},
                {}},
        KeyCase{"light",
                "PE_LIGHT",
                "<LIGHT_PARAMS> \"5\" \"100\" \"0.5\" \"2\" </LIGHT_PARAMS><MOUSE_PARAMS> \"256\" \"192\" "
                "</MOUSE_PARAMS>",
                "class MyPE_Light",
                0.f,
                0.f,
                {0.75f, 100.f / 1024.f, 0.5f, 2.f},
                {0.25f, 0.25f, 0, 0}},
        KeyCase{"magnifier",
                "PE_LUPE",
                "<LUPE_PARAMS> \"0\" \"200\" \"2\" \"0.1\" </LUPE_PARAMS>",
                "class MyPE_Lupe",
                0.f,
                0.f,
                {0.75f, 200.f / 1024.f, 2.f, 0.1f},
                {}},
        KeyCase{"partial blur without its parameters keeps the base vector",
                "PE_BLUR_PART",
                "<PARAM_V4_1> \"1\" \"2\" \"3\" \"4\" </PARAM_V4_1><PARAM_F_1> \"0.4\" </PARAM_F_1>",
                "class MyPE_BlurPart",
                0.4f,
                0.f,
                {1, 2, 3, 4},
                {}}));

TEST_F(PostEffectTest, TheSaturationKeyReachesTheShaderParameter) {
    // The escape \xC4 is the single byte for the umlaut in Windows-1252. It ends by itself before
    // the T, which is no hexadecimal digit; a letter from A to F there would be taken into the
    // escape.
    load("<PE_SATURATE><NAME> \"S\" </NAME><FX_NAME> \"Effekte\\Probe.fx\" </FX_NAME>"
         "<PARAM_F_1> \"0.2\" </PARAM_F_1><S\xC4TTIGUNG> \"0.8\" </S\xC4TTIGUNG>"
         "<PARAM_V4_1> \"0.4\" \"0\" \"0\" \"0\" </PARAM_V4_1></PE_SATURATE>");
    chainCopy("S");
    const std::uint32_t p = frame();
    // A channel is the value times 255: 0.8 gives 204. Had PARAM_F_1 won, red would be 0.2 * 255 =
    // 51.
    EXPECT_EQ(platform::redOf(p), 204u);  // 0.8
    EXPECT_EQ(platform::blueOf(p), 102u); // vec1.x 0.4
}

TEST_F(PostEffectTest, MouseFollowersTakeTheMouseOnceInitialisedInAChain) {
    // The middle of a 1024 x 768 screen, so the mouse gives 0.5, 0.5 and differs from the 0.25,
    // 0.25 of the key.
    setPostEffectMouseReader([] { return platform::Vec2{512.f, 384.f}; });
    load("<PE_LIGHT><NAME> \"L\" </NAME><FX_NAME> \"Effekte\\Light.fx\" </FX_NAME>"
         "<MOUSE_PARAMS> \"256\" \"192\" </MOUSE_PARAMS></PE_LIGHT>");
    // This copy has no place in the chain and has not been initialised, so update() must leave the
    // position from the key alone.
    std::unique_ptr<MyPostEffect> loose = manager->getPostEffect("L");
    loose->update(0.1);
    expectVec(loose->vec2.current, {0.25f, 0.25f, 0, 0});
    MyPostEffect* inChain = chainCopy("L");
    // The mouse is followed only after initialisation, so this has to hold before the update below
    // can prove anything.
    ASSERT_FALSE(inChain->needsInit());
    manager->update(0.1);
    expectVec(inChain->vec2.current, {0.5f, 0.5f, 0, 0});
}

// ---- loading and the chain ---------------------------------------------------------------------

TEST_F(PostEffectTest, LoadGroupsByTypeAndTheLastOfANameWins) {
    // The names repeat on purpose, both across types and within one. A stands first as a blur and
    // then as a base effect, so the order in the text and the order by type give different
    // winners.
    load("<PE_BLUR_PART><NAME> \"A\" </NAME></PE_BLUR_PART>"
         "<POST_EFFECT><NAME> \"A\" </NAME><PARAM_F_1> \"1\" </PARAM_F_1></POST_EFFECT>"
         "<PE_SATURATE><NAME> \"B\" </NAME></PE_SATURATE>"
         "<POST_EFFECT><NAME> \"B\" </NAME><PARAM_F_1> \"2\" </PARAM_F_1></POST_EFFECT>"
         "<POST_EFFECT><NAME> \"C\" </NAME><PARAM_F_1> \"3\" </PARAM_F_1></POST_EFFECT>"
         "<POST_EFFECT><NAME> \"C\" </NAME><PARAM_F_1> \"4\" </PARAM_F_1></POST_EFFECT>"
         "<ACTIVE_POSTEFFECTS> \"C\" \"nobody\" \"B\" </ACTIVE_POSTEFFECTS>");
    std::vector<std::string> order;
    for (const auto& e : manager->getLoaded())
        order.push_back(std::string(e->className()) + ":" + e->name);
    // Base effects come first, then saturation, then partial blur, whatever their order in the
    // text; within a type the text's order remains. Both effects named C are kept.
    EXPECT_EQ(order, (std::vector<std::string>{"class MyPostEffect:A", "class MyPostEffect:B",
                                               "class MyPostEffect:C", "class MyPostEffect:C",
                                               "class MyPE_Saturate:B", "class MyPE_BlurPart:A"}));
    // The lookup takes the last match in the grouped list, not in the text. A therefore is the
    // partial blur, although the base effect of that name was written later, and C is the one with
    // the value 4.
    EXPECT_STREQ(manager->getPostEffect("A")->className(), "class MyPE_BlurPart");
    EXPECT_STREQ(manager->getPostEffect("B")->className(), "class MyPE_Saturate");
    EXPECT_FLOAT_EQ(manager->getPostEffect("C")->float1.current, 4.f);
    // An unknown name and a null name both give null, so callers have to test the result.
    EXPECT_EQ(manager->getPostEffect("nobody"), nullptr);
    EXPECT_EQ(manager->getPostEffect(nullptr), nullptr);
    // The initial chain holds copies, never the prototypes.
    EXPECT_EQ(manager->getChainNames(), "CB");
    for (const MyPostEffect* e : manager->getChain())
        for (const auto& p : manager->getLoaded())
            EXPECT_NE(e, p.get());
    EXPECT_NE(log("Effects_Log.txt").find("MyPostEffectManager::load   effekte geladen"), std::string::npos);
}

// The chain goes by identity and not by name, and the log's length shows which calls did
// something. The last steps tell apart the two ways out of the chain: one hands the effect back to
// the caller, the other destroys it.
TEST_F(PostEffectTest, ChainOperationsKeepOrderOwnershipAndLogLines) {
    load("<POST_EFFECT><NAME> \"A\" </NAME></POST_EFFECT><POST_EFFECT><NAME> \"B\" </NAME></POST_EFFECT>");
    MyPostEffect* a = chainCopy("A");
    MyPostEffect* b = chainCopy("B");
    const std::size_t before = log("Effects_Log.txt").size();
    manager->addPostEffect(a); // already in: nothing, no line
    manager->addPostEffect(nullptr);
    // A second copy with the same name as a chain member. If removal went by name, this would take
    // the wrong effect out of the chain.
    std::unique_ptr<MyPostEffect> stranger = manager->getPostEffect("A");
    // Measured only after the copy is made, because making it writes a line of its own.
    const std::size_t afterCopy = log("Effects_Log.txt").size();
    manager->removePostEffect(stranger.get()); // not in the chain: nothing, no line
    EXPECT_EQ(log("Effects_Log.txt").size(), afterCopy);
    EXPECT_GT(afterCopy, before); // only the copy's own line
    EXPECT_EQ(manager->getChainNames(), "AB");

    // Taking the list empties the chain but leaves the effects alive, so the same pointers can go
    // back in. Until setPostEffects() is called the list is the only thing that holds them.
    PostEffectList saved = manager->takePostEffects();
    EXPECT_FALSE(manager->hasPostEffects());
    manager->setPostEffects(saved);
    // Compares pointers, so putting the list back must neither copy the effects nor change their
    // order.
    EXPECT_EQ(manager->getChain(), (PostEffectList{a, b}));

    manager->removePostEffect(a);
    EXPECT_EQ(manager->getChain(), (PostEffectList{b}));
    EXPECT_NE(log("Effects_Log.txt").find("MyPostEffectManager::removePostEffect   effekt entfernt:A"),
              std::string::npos);
    delete a; // the caller owns it again
    // Unlike removePostEffect(), this destroys the effect, so b must not be used from here on.
    manager->delPostEffect(b);
    EXPECT_FALSE(manager->hasPostEffects());
    EXPECT_NE(log("Effects_Log.txt").find("effekt ganz gel\xF6scht:B"), std::string::npos);
}

// A missing effect file must not stop the frame. The effect keeps its place in the chain and
// reports its state, while the image goes past it unchanged.
TEST_F(PostEffectTest, AnEffectThatCannotLoadIsAppendedAndPassedBy) {
    load("<POST_EFFECT><NAME> \"Gone\" </NAME><FX_NAME> \"Effekte\\missing.fx\" </FX_NAME></POST_EFFECT>");
    MyPostEffect* gone = chainCopy("Gone");
    EXPECT_EQ(manager->getChainNames(), "Gone");
    EXPECT_NE(log("Effects_Log.txt").find("Kein Effekt vorhanden:  Effekte\\missing.fx"), std::string::npos);
    // Both halves of the scene get one colour, so it does not matter which pixel frame() reads.
    scene.left = scene.right = 0xFF204080;
    EXPECT_EQ(frame(), 0xFF204080u);
    // Tells a skipped effect from one that ran and happened to give the same colour.
    EXPECT_FALSE(gone->hasRendered());
    EXPECT_EQ(manager->getChainStatus(), "Gone - No Effect\n");
}

// An effect standing in the chain twice (setPostEffects takes any list) runs at each place, the
// second time on the image it made the first time, wherever it stands: before another effect or
// as the chain's last step, which draws straight onto the screen.
struct TwiceCase {
    const char* label;
    // The chain is built from these numbers in order, so {0, 1, 0} puts the shared effect around
    // the other one.
    std::vector<int> places; // 0: the shared effect, 1: a copy of its own
    std::uint32_t expected;
};

void PrintTo(const TwiceCase& c, std::ostream* os) {
    *os << c.label;
}

class PostEffectTwiceTest : public PostEffectTest, public ::testing::WithParamInterface<TwiceCase> {};

// Builds the list by hand, because addPostEffect() ignores an effect that is already in the chain.
TEST_P(PostEffectTwiceTest, AnEffectTwiceInTheChainRunsBothTimes) {
    const TwiceCase& c = GetParam();
    load("<POST_EFFECT><NAME> \"Halve\" </NAME><FX_NAME> \"Effekte\\Halve.fx\" </FX_NAME></POST_EFFECT>");
    MyPostEffect* shared = chainCopy("Halve");
    MyPostEffect* other = chainCopy("Halve");
    PostEffectList list;
    for (int place : c.places)
        list.push_back(place == 0 ? shared : other);
    // The result can be dropped because list already holds the pointers needed. The chain has to
    // be emptied first, so that the new list does not meet effects it still owns.
    manager->takePostEffects();
    // Without a place in the list the second copy has no owner left, so the test must delete it
    // here; otherwise the chain will do so.
    if (std::find(c.places.begin(), c.places.end(), 1) == c.places.end())
        delete other;
    manager->setPostEffects(list);
    // The update also meets the shared effect at both places, before the frame is drawn.
    manager->update(0.016);
    scene.left = scene.right = 0xFFC08040;
    EXPECT_EQ(frame(), c.expected);
    EXPECT_TRUE(shared->hasRendered());
    // The chain deletes the shared effect once (a sanitizer build sees a second delete).
    manager->clearPostEffects();
}

// Each run halves the colour channels and keeps alpha: C0 80 40 becomes 60 40 20, then 30 20 10,
// then 18 10 08. A run that was lost, or that read the scene again and not its own first image,
// would leave a brighter colour.
INSTANTIATE_TEST_SUITE_P(Twice, PostEffectTwiceTest,
                         ::testing::Values(TwiceCase{"once", {0}, 0xFF604020u},
                                           TwiceCase{"twice, last", {0, 0}, 0xFF302010u},
                                           TwiceCase{"twice, then another", {0, 0, 1}, 0xFF181008u},
                                           TwiceCase{"apart", {0, 1, 0}, 0xFF181008u}));

// ---- transitions and fades ---------------------------------------------------------------------

struct FadeStep {
    enum Kind { FadeIn, FadeOut, Update } kind;
    // Read only for Update steps; the two fade calls take no time and leave it at 0.
    double seconds;
    float float1;
    // The answer expected from isFading() after the step. Going by the cases it is false while a
    // fade is running and after one that ended at 1, and true once a fade towards 0 has run out.
    bool fading;
};

struct FadeCase {
    const char* label;
    const char* keys;
    std::vector<FadeStep> steps;
};

void PrintTo(const FadeCase& c, std::ostream* os) {
    *os << c.label;
}

class PostEffectFadeTest : public PostEffectTest, public ::testing::WithParamInterface<FadeCase> {};

// All steps act on the same effect, so each starts from the state the one before left. The value
// and the flag are checked after every step, also right after a fade call, when no time has passed
// yet.
TEST_P(PostEffectFadeTest, FadesMoveTheFirstFloat) {
    const FadeCase& c = GetParam();
    load(std::string("<POST_EFFECT><NAME> \"F\" </NAME>") + c.keys + "</POST_EFFECT>");
    std::unique_ptr<MyPostEffect> fx = manager->getPostEffect("F");
    int i = 0;
    for (const FadeStep& s : c.steps) {
        if (s.kind == FadeStep::FadeIn)
            fx->fadeIn();
        else if (s.kind == FadeStep::FadeOut)
            fx->fadeOut();
        else
            fx->update(s.seconds);
        EXPECT_NEAR(fx->float1.current, s.float1, 1e-5) << "step " << i;
        EXPECT_EQ(fx->isFading(), s.fading) << "step " << i;
        ++i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fades, PostEffectFadeTest,
    ::testing::Values(FadeCase{"in then out over half a second",
                               "<ALPHA_BLENDING> \"0\" \"1\" \"0.5\" </ALPHA_BLENDING>",
                               {{FadeStep::FadeIn, 0, 0.f, false},
                                {FadeStep::Update, 0.25, 0.5f, false},
                                {FadeStep::Update, 0.25, 1.f, false},
                                {FadeStep::Update, 0.25, 1.f, false},
                                {FadeStep::FadeOut, 0, 1.f, false},
                                {FadeStep::Update, 0.25, 0.5f, false},
                                {FadeStep::Update, 0.25, 0.f, true}}},
                      // A fade of no time has run out at once; its value jumps at the first update.
                      FadeCase{"no time jumps at the first update",
                               "<ALPHA_BLENDING> \"1\" \"0\" \"0\" </ALPHA_BLENDING>",
                               {{FadeStep::FadeIn, 0, 1.f, true}, {FadeStep::Update, 0.01, 0.f, true}}},
                      FadeCase{"without the key nothing moves",
                               "<PARAM_F_1> \"0.7\" </PARAM_F_1>",
                               {{FadeStep::FadeIn, 0, 0.7f, false},
                                {FadeStep::Update, 1, 0.7f, false},
                                {FadeStep::FadeOut, 0, 0.7f, false},
                                {FadeStep::Update, 1, 0.7f, false}}}));

TEST_F(PostEffectTest, ScalingEndWithNoTimeIsReachedAtTheFirstUpdate) {
    load("<POST_EFFECT><NAME> \"S\" </NAME><SCALING> \"1\" \"1\" </SCALING>"
         "<SCALING_END> \"0.5\" \"0.25\" \"0\" \"1\" </SCALING_END></POST_EFFECT>");
    std::unique_ptr<MyPostEffect> fx = manager->getPostEffect("S");
    // Before any update the start value still holds, although the transition takes no time.
    EXPECT_FLOAT_EQ(fx->scaling.current.x, 1.f);
    EXPECT_TRUE(fx->divideScaling);
    // However short the step, it ends a transition without duration, so both axes jump straight to
    // 0.5 and 0.25.
    fx->update(0.0001);
    EXPECT_FLOAT_EQ(fx->scaling.current.x, 0.5f);
    EXPECT_FLOAT_EQ(fx->scaling.current.y, 0.25f);
    // Goes back to the start value at once, without waiting for an update.
    fx->restartScaling();
    EXPECT_FLOAT_EQ(fx->scaling.current.x, 1.f);
}

// ---- the quad and the scale --------------------------------------------------------------------

TEST_F(PostEffectTest, PassesScaleTheQuadAndUploadOnlyWhatChanged) {
    // The three effects are rendered one after the other on the manager's own quad and scale, so
    // each starts from what the one before left. Plain changes nothing, Two returns to full size,
    // and Half ends at half size.
    load("<POST_EFFECT><NAME> \"Two\" </NAME><FX_NAME> \"Effekte\\TwoPass.fx\" </FX_NAME></POST_EFFECT>"
         "<POST_EFFECT><NAME> \"Plain\" </NAME><FX_NAME> \"Effekte\\Probe.fx\" </FX_NAME></POST_EFFECT>"
         "<POST_EFFECT><NAME> \"Half\" </NAME><FX_NAME> \"Effekte\\Downsample.fx\" </FX_NAME></POST_EFFECT>");
    const PostQuad unit = unitQuad(1024.f, 768.f);
    ASSERT_EQ(manager->quad, unit);
    // A marker in the buffer shows whether a pass uploaded: z is never changed by a pass.
    PostQuad marked = unit;
    // The unit quad has z = 1, so 0.25 in the buffer means that the marked version is still there.
    for (auto& v : marked)
        v.z = 0.25f;
    auto render = [&](const char* name) {
        // The marker is written again before each effect, so the z read afterwards speaks of that
        // effect alone.
        ASSERT_TRUE(uploadQuad(manager->vertexBuffer.get(), marked));
        std::unique_ptr<MyPostEffect> fx = manager->getPostEffect(name);
        // The effect is rendered outside the chain, so the test does the chain's work itself: it
        // sets the manager, then initialises, then renders.
        fx->setManager(manager.get());
        fx->init();
        const TextureSlot* source = manager->getOriginalSlot();
        fx->render(manager->quad, manager->vertexBuffer.get(), manager->scaleX, manager->scaleY, source);
        EXPECT_TRUE(fx->hasRendered());
        // render() moves source on to the effect's output, which is how the next effect in a chain
        // gets its input.
        EXPECT_EQ(source, fx->getOutputSlot());
    };
    // Reads the buffer's memory and not manager->quad, because the two differ exactly when an
    // upload was left out.
    auto uploadedZ = [&] { return reinterpret_cast<const PostVertex*>(manager->vertexBuffer->data())[0].z; };

    render("Plain");
    EXPECT_EQ(manager->quad, unit);
    EXPECT_FLOAT_EQ(uploadedZ(), 0.25f) << "nothing changed, yet the quad was uploaded";

    render("Two");
    EXPECT_FLOAT_EQ(manager->scaleX, 1.f);
    EXPECT_FLOAT_EQ(manager->scaleY, 1.f);
    // The scale is 1 again, yet the far corner is at 1024 - 0.5 = 1023.5 and 768 - 0.5 = 767.5.
    // The quad was therefore changed on the way and had to be uploaded, which the z of 1 confirms.
    EXPECT_FLOAT_EQ(manager->quad[3].x, 1023.5f);
    EXPECT_FLOAT_EQ(manager->quad[3].y, 767.5f);
    EXPECT_FLOAT_EQ(uploadedZ(), 1.f);

    render("Half");
    // Half of the screen less half a pixel: 512 - 0.5 = 511.5 across and 384 - 0.5 = 383.5 down.
    EXPECT_FLOAT_EQ(manager->scaleX, 0.5f);
    EXPECT_FLOAT_EQ(manager->quad[1].x, 511.5f);
    EXPECT_FLOAT_EQ(manager->quad[2].y, 383.5f);
    // The next frame starts again from the unit quad.
    manager->clearPostEffects();
    chainCopy("Plain");
    frame();
    // The manager still held the scale of 0.5 before this frame, so 1 shows that the frame resets
    // it; without that, scales would add up from frame to frame.
    EXPECT_FLOAT_EQ(manager->scaleX, 1.f);
    EXPECT_EQ(manager->quad, unit);
}

TEST_F(PostEffectTest, AnEffectWithoutPassesClearsItsTargetAndBecomesTheSource) {
    load("<POST_EFFECT><NAME> \"None\" </NAME><FX_NAME> \"Effekte\\NoPass.fx\" </FX_NAME></POST_EFFECT>");
    chainCopy("None");
    // Opaque black is the cleared target. With no pass to draw the source, the scene does not show
    // through, and the empty output is still handed on.
    EXPECT_EQ(frame(), 0xFF000000u);
}

// ---- the original image ------------------------------------------------------------------------

struct OriginalCase {
    // Kept as text because it is inserted into the loaded description as the value of
    // MAKE_ORIGINAL.
    const char* makeOriginal;
    std::uint32_t expected;
};

class PostEffectOriginalTest : public PostEffectTest, public ::testing::WithParamInterface<OriginalCase> {};

// The first effect fills its output with red, and the second shows the original image and not its
// direct input. Its colour therefore tells which image counts as the original at that moment.
TEST_P(PostEffectOriginalTest, MakeOriginalHandsTheFirstOutputOnAsTheOriginal) {
    load(std::string("<POST_EFFECT><NAME> \"First\" </NAME><FX_NAME> \"Effekte\\Fill.fx\" </FX_NAME>"
                     "<PARAM_V4_1> \"1\" \"0\" \"0\" \"1\" </PARAM_V4_1><MAKE_ORIGINAL> \"") +
         GetParam().makeOriginal +
         "\" </MAKE_ORIGINAL></POST_EFFECT>"
         "<POST_EFFECT><NAME> \"Second\" </NAME><FX_NAME> \"Effekte\\ShowOrg.fx\" </FX_NAME></POST_EFFECT>");
    chainCopy("First");
    chainCopy("Second");
    scene.left = scene.right = 0xFF00FF00;
    EXPECT_EQ(frame(), GetParam().expected);
}

// With "1" the red output has replaced the original, so red appears. With "0" the original is
// still the green scene, although red was the last thing drawn.
INSTANTIATE_TEST_SUITE_P(Original, PostEffectOriginalTest,
                         ::testing::Values(OriginalCase{"1", 0xFFFF0000u}, OriginalCase{"0", 0xFF00FF00u}));

// ---- frames without effects --------------------------------------------------------------------

TEST_F(PostEffectTest, WithoutEffectsTheSceneStillGoesThroughTheOriginalImage) {
    load("");
    // Two different halves, so a stretched, shifted or mirrored copy would show at x = 10 or x =
    // 1000.
    scene.left = 0xFF112233;
    scene.right = 0xFF445566;
    // White occurs nowhere in the scene, so a back buffer that is still white proves that the
    // following render() drew nothing.
    d3d->getDevice()->clear(0, nullptr, gpu::kClearTarget, 0xFFFFFFFF, 1.f, 0);
    manager->render(); // no game: nothing at all
    EXPECT_EQ(scene.calls, 0);
    EXPECT_EQ(backPixel(10, 10), 0xFFFFFFFFu);
    EXPECT_EQ(frame(10, 10), 0xFF112233u);
    EXPECT_EQ(backPixel(1000, 10), 0xFF445566u);
    // The scene must be in the original texture as well as on the screen, so it was not drawn
    // straight to the back buffer.
    EXPECT_EQ(pixelOf(manager->getOriginalSlot(), 1000, 700), 0xFF445566u);
    // Counts over both render calls: none without a game, and one for the frame, however many
    // pixels are read from it.
    EXPECT_EQ(scene.calls, 1);
}

struct MissingCase {
    const char* label;
    // The number of creations that are to fail. With 1 only the first fails, so resources
    // requested later can still be made.
    int textureFailures;
    int bufferFailures;
    // Tells which of the two resources failed; the picture is the same in both cases.
    const char* logLine;
};

void PrintTo(const MissingCase& c, std::ostream* os) {
    *os << c.label;
}

class PostEffectMissingTest : public PostEffectTest, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(PostEffectMissingTest, AFrameWithoutTheManagersResourcesShowsTheSceneAsItIs) {
    const MissingCase& c = GetParam();
    // Set before load(), because the manager creates its texture and vertex buffer there and the
    // first creation must be the one to fail.
    gpu::headlessGpu().failTextureCreations = c.textureFailures;
    gpu::headlessGpu().failVertexBufferCreations = c.bufferFailures;
    load("<POST_EFFECT><NAME> \"P\" </NAME><FX_NAME> \"Effekte\\Fill.fx\" </FX_NAME>"
         "<PARAM_V4_1> \"1\" \"0\" \"0\" \"1\" </PARAM_V4_1></POST_EFFECT>");
    EXPECT_NE(log("Effects_Log.txt").find(c.logLine), std::string::npos);
    chainCopy("P");
    scene.left = scene.right = 0xFF0000FF;
    // The effect would fill the screen with red, so blue shows that the chain was left out and the
    // scene drawn directly, and only once.
    EXPECT_EQ(frame(), 0xFF0000FFu);
    EXPECT_EQ(scene.calls, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Resources, PostEffectMissingTest,
    ::testing::Values(MissingCase{"no original texture", 1, 0, "Original Tex konnte nicht erstellt werden"},
                      MissingCase{"no vertex buffer", 0, 1, "Vertexbuffer konnte nicht erstellt werden!"}));

// ---- device reset ------------------------------------------------------------------------------

TEST_F(PostEffectTest, AResetReleasesAndRecreatesEveryRenderTarget) {
    // P is used twice: directly in the chain and, as a separate copy, as the child of the
    // combination. The reset has to reach both levels, and because only the direct copy is faded,
    // their values can be told apart afterwards.
    load("<POST_EFFECT><NAME> \"P\" </NAME><FX_NAME> \"Effekte\\Probe.fx\" </FX_NAME><EXTRA1> \"1\" </EXTRA1>"
         "<PARAM_F_1> \"0.2\" </PARAM_F_1><ALPHA_BLENDING> \"0\" \"1\" \"2\" </ALPHA_BLENDING></POST_EFFECT>"
         "<PE_COMBINATION><NAME> \"Combo\" </NAME><POST_EFFECT_LISTE> \"P\" "
         "</POST_EFFECT_LISTE></PE_COMBINATION>");
    MyPostEffect* plain = chainCopy("P");
    // The cast is not checked at run time; it holds because PE_COMBINATION creates this class.
    auto* combo = static_cast<MyPE_EffectCombination*>(chainCopy("Combo"));
    ASSERT_EQ(combo->children.size(), 1u);
    plain->fadeIn();
    // A quarter of the two-second fade from 0 to 1, so float1 is 0.25 and the fade is still
    // running when the device is reset.
    plain->update(0.5);
    frame();
    // Resource ids, not addresses: a new texture may be placed where a released one was.
    const auto ids = [&] {
        // The pointers are read anew on each call, so the same function gives the ids before and
        // after the reset.
        return std::vector<std::uint32_t>{plain->targets[0]->id(), combo->children[0]->targets[0]->id(),
                                          manager->originalTexture->id()};
    };
    const std::vector<std::uint32_t> before = ids();
    // The additional target must exist beforehand, or its check after the reset would not show
    // that it was restored.
    ASSERT_NE(plain->targets[2].get(), nullptr);

    // The device reset fails when any render target, texture or buffer is still alive.
    ASSERT_EQ(d3d->resetDevice(), S_OK)
        << ::testing::PrintToString(gpu::headlessGpu().resets.back().liveResources);
    ASSERT_NE(plain->targets[0].get(), nullptr);
    ASSERT_NE(combo->children[0]->targets[0].get(), nullptr);
    ASSERT_NE(manager->originalTexture.get(), nullptr);
    const std::vector<std::uint32_t> after = ids();
    // A different id in each place means that the texture was created again and not kept.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NE(after[i], before[i]) << i;
    EXPECT_NE(plain->targets[2].get(), nullptr);
    EXPECT_FALSE(plain->needsInit());
    // The reset replaces textures but must not touch values or transitions: the fade stands at
    // 0.25, and half a second more takes it to 0.5 without a restart.
    EXPECT_FLOAT_EQ(plain->float1.current, 0.25f);
    plain->update(0.5);
    EXPECT_FLOAT_EQ(plain->float1.current, 0.5f);
    // The combination stands last in the chain, so its child decides the final red: 0.2 * 255 =
    // 51. The faded copy's 0.5 would give about 128.
    EXPECT_EQ(platform::redOf(frame()), 51u); // the combination's child: float1 0.2
}

} // namespace
