// Story dialog parts: reading passes, graphics placed and moved, frame strips, blinking, time
// windows, turning, texts and the behaviour words.
#include "StoryTestSupport.h"

#include "ui/Dialog.h"
#include "ui/Part.h"

#include <cmath>

namespace {

using namespace storytest;
using platform::Rect;

// Gives no SIZE, so the source is the whole picture of 256 x 64.
const char* const kTex = "<TEXTUR><FILE> \"strip.png\" </FILE></TEXTUR>";

class PartTest : public StoryTest {
protected:
    // The base class is set up first. The 800 x 600 screen is what far edges, fractions and scales
    // in the tests below are worked out from.
    void SetUp() override {
        StoryTest::SetUp();
        picture("strip.png", 256, 64);
        start(800, 600);
        dialog = std::make_unique<Dialog>(nullptr);
    }
    // The node tree dies when this returns, so a part must not keep pointers into it.
    std::unique_ptr<Part> build(const std::string& body) {
        std::unique_ptr<Node> node = tree("<P>" + body + "</P>");
        return dialog->buildPart(node.get());
    }
    /// Runs the part for seconds in frames of dt.
    static void run(Part& part, double seconds, double dt = 0.05) {
        // Adding up 0.05 does not give exact sums. Without the small margin, t could end just
        // under the target and a run would get one frame too many.
        for (double t = 0; t < seconds - 1e-9; t += dt) {
            setFrameTime(dt);
            part.update();
        }
    }
    std::unique_ptr<Dialog> dialog;
};

// IN, OUT and TEXT are single values, so a later one replaces an earlier one: MOVE gives way to
// FADE and \"eins\" to \"zwei\". Graphics are collected instead, and each keeps its own keys.
TEST_F(PartTest, PassesReadEveryGraphicInOrderAndTheLastWordWins) {
    auto part = build(std::string("<IN> \"MOVE\" </IN><GRAFIK><DEPENDS> \"1\" </DEPENDS></GRAFIK>") +
                      "<TEXT> \"eins\" </TEXT><IN> \"FADE\" </IN><OUT> \"KILL\" </OUT><GRAFIK>" + kTex +
                      "<POSITION> \"10\" \"20\" </POSITION><DEPENDS> \"2\" </DEPENDS></GRAFIK>"
                      "<TEXT> \"zwei\" </TEXT>");
    EXPECT_EQ(part->inWord, "FADE");
    EXPECT_EQ(part->outWord, "KILL");
    EXPECT_EQ(part->text, "zwei");
    ASSERT_EQ(part->graphics.size(), 2u);
    // The first graphic has neither picture nor position; the second keeps its own values.
    EXPECT_EQ(part->graphics[0].texture, nullptr);
    EXPECT_FALSE(part->graphics[0].position.has_value());
    EXPECT_EQ(part->graphics[0].depends, 1);
    EXPECT_NE(part->graphics[1].texture, nullptr);
    EXPECT_EQ(part->graphics[1].depends, 2);
    EXPECT_FLOAT_EQ(part->graphics[1].position->current.x, 10.f);
    EXPECT_EQ(part->textRect, dialog->getTextRect()) << "a text under the part goes where the dialog writes";
    const auto draws = drawsOf([&] { part->drawGraphics(); });
    EXPECT_EQ(draws.size(), 1u) << "only the graphic with picture and position is drawn";
}

// A fraction is taken of the screen and then centres the picture: 0.5 * 800 - 128 = 272. A
// negative value counts back from the far edge and takes off the size as drawn: one frame of four
// is 256 / 4 = 64 wide, and SCALE_Y_FROM 300 doubles the height to 128 because 600 / 300 = 2. Zero
// is the near edge here.
TEST_F(PartTest, PositionsCountFromTheFarEdgesAndCentreOnFractions) {
    struct Case {
        const char* name;
        const char* keys;
        float x, y;
    };
    const Case cases[] = {
        {"pixels", "<POSITION> \"100\" \"200\" </POSITION>", 100, 200},
        {"fractions centre the picture", "<POSITION> \"0.5\" \"0.25\" </POSITION>", 400 - 128, 150 - 32},
        {"far edges", "<POSITION> \"-10\" \"-10\" </POSITION>", 800 - 10 - 256, 600 - 10 - 64},
        {"far edge of one frame", "<FRAMES> \"4\" </FRAMES><POSITION> \"-10\" \"0\" </POSITION>",
         800 - 10 - 64, 0},
        {"far edge with the scale",
         "<ALIGN> \"SCALE_Y_FROM\" \"300\" </ALIGN><POSITION> \"0\" \"-10\" </POSITION>", 0, 600 - 10 - 128},
        {"FRAMES 0 counts as one", "<FRAMES> \"0\" </FRAMES><POSITION> \"-10\" \"0\" </POSITION>",
         800 - 10 - 256, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto part = build(std::string("<GRAFIK>") + kTex + c.keys + "</GRAFIK>");
        ASSERT_TRUE(part->graphics[0].position);
        EXPECT_FLOAT_EQ(part->graphics[0].position->current.x, c.x);
        EXPECT_FLOAT_EQ(part->graphics[0].position->current.y, c.y);
    }
}

TEST_F(PartTest, FadeInTakesAboutOnePointSevenSecondsAndHidesDependentGraphics) {
    auto part = build(std::string("<IN> \"FADE\" </IN><GRAFIK>") + kTex +
                      "<POSITION> \"0\" \"0\" </POSITION></GRAFIK><GRAFIK>" + kTex +
                      "<POSITION> \"0\" \"0\" </POSITION><DEPENDS> \"0\" </DEPENDS></GRAFIK>");
    // update acts on the word in behave, so the test starts the way in by copying it there, and
    // sets the alpha to 0 so that the fade has its full distance to go.
    part->behave = part->inWord;
    part->m_alpha = 0.0;
    // The alpha rises by 150 per second: 240 after 1.6 s, still fading, and past 255 after 1.75 s,
    // where it is capped and the word is cleared. The second graphic is held back until then.
    run(*part, 1.6);
    EXPECT_EQ(part->behave, "FADE");
    EXPECT_EQ(drawsOf([&] { part->drawGraphics(); }).size(), 1u);
    run(*part, 0.15);
    EXPECT_EQ(part->behave, "");
    EXPECT_EQ(part->m_alpha, 255.0);
    const auto draws = drawsOf([&] { part->drawGraphics(); });
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[1].color, 0xFFFFFFFFu);
}

// The goal's fractions are taken of the screen without centring the picture, so 0.5 and 0.25 mean
// (400, 150), unlike in POSITION. The path is straight and even: halfway from (100, 200) is (250,
// 175).
TEST_F(PartTest, MoveCarriesTheGraphicToItsGoalInOneSecond) {
    auto part = build(std::string("<IN> \"MOVE\" </IN><OUT> \"MOVE_OUT\" </OUT><GRAFIK>") + kTex +
                      "<POSITION> \"100\" \"200\" </POSITION><ZIEL> \"0.5\" \"0.25\" </ZIEL></GRAFIK>");
    part->behave = part->inWord;
    // The reference holds because the list of graphics does not change while the part runs.
    const Tween& move = *part->graphics[0].position;
    run(*part, 0.5);
    EXPECT_NEAR(move.current.x, 250.f, 1e-3);
    EXPECT_NEAR(move.current.y, 175.f, 1e-3);
    EXPECT_EQ(part->behave, "MOVE");
    run(*part, 0.5);
    EXPECT_FLOAT_EQ(move.current.x, 400.f);
    EXPECT_FLOAT_EQ(move.current.y, 150.f);
    EXPECT_EQ(part->behave, "");
    // The tween has run already: leaving by MOVE_OUT ends in the update that starts it.
    part->behave = part->outWord;
    run(*part, 0.05);
    EXPECT_EQ(part->behave, "KILL");
}

// Words are judged by the side they stand on: FADE works as the IN word, but as the OUT word it
// changes nothing and stays. A way in ends with an empty word, a way out with KILL. At 150 per
// second FADE_OUT stands at 255 - 150 = 105 after one second and at 0 after 1.75.
TEST_F(PartTest, BehaviourWordsEndAsTheyShould) {
    struct Case {
        const char* name;
        const char* in;
        const char* out;
        bool leaving;   // behave set to the OUT word, else to the IN word
        double seconds; // run time
        const char* behave;
        double alpha;
    };
    const Case cases[] = {
        {"INSTANT in and out kills at once", "INSTANT", "INSTANT", false, 0.05, "KILL", 0},
        {"INSTANT shows at once", "INSTANT", "FADE_OUT", false, 0.05, "", 255},
        {"FADE_OUT reaches nothing and kills", "FADE", "FADE_OUT", true, 1.75, "KILL", 0},
        {"FADE_OUT is still fading", "FADE", "FADE_OUT", true, 1.0, "FADE_OUT", 105},
        {"MOVE without any position ends at once", "MOVE", "", false, 0.05, "", 255},
        {"MOVE_OUT without any position kills at once", "", "MOVE_OUT", true, 0.05, "KILL", 255},
        {"an unknown word stays", "WINK", "", false, 2.0, "WINK", 255},
        {"FADE as the leaving word runs nothing", "INSTANT", "FADE", true, 2.0, "FADE", 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto part = build(std::string("<IN> \"") + c.in + "\" </IN><OUT> \"" + c.out + "\" </OUT>");
        // One word is set directly, so a case runs either the way in or the way out without
        // waiting for the other.
        part->behave = c.leaving ? part->outWord : part->inWord;
        run(*part, c.seconds);
        EXPECT_EQ(part->behave, c.behave);
        EXPECT_NEAR(part->m_alpha, c.alpha, 1e-6);
    }
}

// At five frames per second the samples meet counters of 0.5, 1.5, 2.5 and so on, the middle of
// each frame, where rounding cannot tip the result. The fifth, 4.5, wraps round the four frames to
// 0 again.
TEST_F(PartTest, FrameStripsAdvanceFivePerSecondInsideTheirWindow) {
    struct Case {
        const char* name;
        const char* keys;
        std::vector<int> lefts; // source left at part times 0.1, 0.3, ... 1.1
    };
    const Case cases[] = {
        {"no window", "", {0, 64, 128, 192, 0, 64}},
        {"window 1 to 3", "<TIMER> \"1\" \"3\" </TIMER>", {0, 0, 0, 0, 0, 0}},
        {"window 0 0 is always", "<TIMER> \"0\" \"0\" </TIMER>", {0, 64, 128, 192, 0, 64}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto part = build(std::string("<GRAFIK>") + kTex + "<FRAMES> \"4\" </FRAMES>" + c.keys +
                          "<POSITION> \"0\" \"0\" </POSITION></GRAFIK>");
        const PartGraphic& g = part->graphics[0];
        std::vector<int> lefts;
        for (int i = 0; i < 6; ++i) {
            // The frame is sampled between two steps of 0.1 s, which keeps the samples 0.2 s
            // apart, one strip frame each.
            run(*part, 0.1, 0.1);
            lefts.push_back(part->sourceRect(g).left);
            EXPECT_EQ(part->sourceRect(g).right - part->sourceRect(g).left, 64);
            run(*part, 0.1, 0.1);
        }
        EXPECT_EQ(lefts, c.lefts);
    }
    // Inside the window the strip runs; after its end it stands still.
    auto part =
        build(std::string("<GRAFIK>") + kTex + "<FRAMES> \"4\" </FRAMES><TIMER> \"1\" \"3\" </TIMER>" +
              "<POSITION> \"0\" \"0\" </POSITION></GRAFIK>");
    // The first second lies before the window and adds nothing. One second inside gives 5 and the
    // full two seconds 10. The tolerance is a little over 0.5, what one step of 0.1 s adds, since
    // a step may fall on either side of a window's edge.
    run(*part, 1.0, 0.1);
    EXPECT_NEAR(part->graphics[0].frameCounter, 0.0, 1e-9);
    run(*part, 1.0, 0.1);
    EXPECT_NEAR(part->graphics[0].frameCounter, 5.0, 0.51);
    run(*part, 2.0, 0.1);
    EXPECT_NEAR(part->graphics[0].frameCounter, 10.0, 0.51) << "stands still after the window";
}

TEST_F(PartTest, BlinkingShowsItsRectangleBetweenRandomPauses) {
    auto part =
        build(std::string("<GRAFIK>") + kTex + "<FRAMES> \"4\" </FRAMES><POSITION> \"0\" \"0\" </POSITION>" +
              "<ZWINKER> \"0\" \"64\" \"64\" \"128\" <Timer> \"2\" \"5\" </Timer></ZWINKER></GRAFIK>");
    const PartGraphic& g = part->graphics[0];
    const Rect blink{0, 64, 64, 128};
    std::vector<bool> blinking;
    // 400 steps of 0.05 s are 20 s. Even with the longest pauses a blink and its pause take 5.2 s,
    // so at least seven stretches come up and the demand for five below does not depend on chance.
    for (int i = 0; i < 400; ++i) {
        run(*part, 0.05);
        blinking.push_back(part->sourceRect(g) == blink);
    }
    EXPECT_EQ(g.frameCounter, 0.0) << "a blinking graphic's strip stands still";
    // Blinks of 0.2 s, the first at once, then pauses of 2 to 5 s.
    std::vector<std::pair<bool, int>> runs;
    // Packs the samples into stretches of equal state with their length in steps.
    for (bool b : blinking) {
        if (runs.empty() || runs.back().first != b)
            runs.push_back({b, 0});
        ++runs.back().second;
    }
    ASSERT_GE(runs.size(), 5u);
    EXPECT_TRUE(runs[0].first);
    // The last stretch is left out because the end of the run cuts it short. In steps of 0.05 s a
    // blink is 4 long and a pause 40 to 100, each with one step of slack.
    for (std::size_t i = 0; i + 1 < runs.size(); ++i) {
        if (runs[i].first)
            EXPECT_NEAR(runs[i].second, 4, 1) << i;
        else
            EXPECT_TRUE(runs[i].second >= 39 && runs[i].second <= 101) << i << ": " << runs[i].second;
    }
}

TEST_F(PartTest, RotTurnsAboutTheCentreOfTheScaledSource) {
    auto part = build(std::string("<GRAFIK>") + kTex +
                      "<ALIGN> \"SCALE_X_FROM\" \"400\" </ALIGN><POSITION> \"100\" \"50\" </POSITION>"
                      "<ROT> \"90\" </ROT></GRAFIK>");
    // Four steps of 0.25 s at 90 degrees per second make a quarter turn, and the angle is kept in
    // radians.
    run(*part, 1.0, 0.25);
    EXPECT_NEAR(part->graphics[0].angle, M_PI / 2, 1e-6);
    const auto draws = drawsOf([&] { part->drawGraphics(); });
    ASSERT_EQ(draws.size(), 1u);
    // Source 256 x 64 at scale (2, 1): the centre (128, 32) of the source stays at (100 + 256, 50 + 32).
    const platform::Vec2 c = draws[0].transform.transformPoint(128, 32);
    // The centre stays put at any angle, so this checks the pivot and the scale; the amount of
    // turning is checked above.
    EXPECT_NEAR(c.x, 356.f, 1e-2);
    EXPECT_NEAR(c.y, 82.f, 1e-2);
}

// The four numbers after the text narrow the graphic's rectangle from the left, top, right and
// bottom: 100 + 200 - 10 = 290 and 50 + 80 - 5 = 125. Without SIZE the whole picture of 256 x 128
// counts, and without a picture the rectangle is empty and lies at the position.
TEST_F(PartTest, TextRectanglesComeFromTheGraphicNarrowedByTheInsets) {
    picture("blase.png", 256, 128);
    struct Case {
        const char* name;
        const char* body;
        Rect rect;
    };
    const Case cases[] = {
        {"insets",
         "<TEXTUR><FILE> \"blase.png\" </FILE><SIZE> \"0\" \"0\" \"200\" \"80\" </SIZE></TEXTUR>"
         "<POSITION> \"100\" \"50\" </POSITION><TEXT> \"Hallo\" \"10\" \"5\" \"10\" \"5\" </TEXT>",
         {110, 55, 290, 125}},
        {"no insets",
         "<TEXTUR><FILE> \"blase.png\" </FILE><SIZE> \"0\" \"0\" \"200\" \"80\" </SIZE></TEXTUR>"
         "<POSITION> \"100\" \"50\" </POSITION><TEXT> \"Hallo\" </TEXT>",
         {100, 50, 300, 130}},
        {"without a position from the corner",
         "<TEXTUR><FILE> \"blase.png\" </FILE></TEXTUR>"
         "<TEXT> \"Hallo\" \"1\" \"2\" \"3\" \"4\" </TEXT>",
         {1, 2, 253, 124}},
        {"without a picture", "<POSITION> \"7\" \"8\" </POSITION><TEXT> \"Hallo\" </TEXT>", {7, 8, 7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto part = build(std::string("<GRAFIK>") + c.body + "</GRAFIK>");
        EXPECT_EQ(part->text, "Hallo");
        EXPECT_EQ(part->textRect, c.rect);
    }
}

TEST_F(PartTest, ReverseMovesSendsGraphicsBackToTheirStart) {
    auto part =
        build(std::string("<GRAFIK>") + kTex +
              "<POSITION> \"100\" \"200\" </POSITION><ZIEL> \"300\" \"200\" </ZIEL></GRAFIK><GRAFIK>" + kTex +
              "<ZIEL> \"50\" \"60\" </ZIEL></GRAFIK>");
    part->behave = "MOVE";
    // Stops halfway, at x = 200, so the reversal starts from a move still under way.
    run(*part, 0.5);
    part->reverseMoves();
    part->behave = "MOVE";
    // A full second is enough to be back at the start from any point of the path. The second
    // graphic, on its way to (50, 60), returns to the corner it set out from.
    run(*part, 1.0);
    EXPECT_FLOAT_EQ(part->graphics[0].position->current.x, 100.f);
    ASSERT_TRUE(part->graphics[1].position) << "a ZIEL without POSITION moves from the corner";
    EXPECT_FLOAT_EQ(part->graphics[1].position->current.x, 0.f);
}

} // namespace
