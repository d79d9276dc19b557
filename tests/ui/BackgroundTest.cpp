// Layered backgrounds: placement and scale rules, timed items, movers re-entering their area,
// unlocking with its glitter and the profile hand-over, drawing whole and in two ranges.
#include "StoryTestSupport.h"

#include "gfx/Animation.h"
#include "gfx/Partikel.h"
#include "gfx/Poly.h"
#include "gfx/Textur.h"
#include "ui/Background.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace storytest;
using platform::Rect;

const char* const kTex = "<TEXTUR><FILE> \"bild.png\" </FILE></TEXTUR>";

// The values go in front of the children so that they belong to the BG node itself; the unlocking
// tests pass "UNLOCKABLE" this way.
std::string bg(const std::string& children, const std::string& values = "") {
    return "<BG> " + values + children + "</BG>";
}

class BackgroundTest : public StoryTest {
protected:
    /// A background of one node's text; "bild.png" is 128 x 64.
    std::unique_ptr<Background> load(const std::string& text) {
        // The parsed tree is destroyed on return while the background lives on, so the tests also
        // rely on the background not needing its nodes after load.
        auto background = std::make_unique<Background>();
        std::unique_ptr<Node> root = tree(text);
        background->load(root.get());
        return background;
    }
    // Only the picture is shared. Each test calls start itself, because the expected numbers
    // depend on the back buffer size it picks.
    void SetUp() override {
        StoryTest::SetUp();
        picture("bild.png", 128, 64);
    }
};

TEST_F(BackgroundTest, PlacementAndScaleFollowTheTokensInOrder) {
    start(1280, 1024);
    struct Case {
        const char* name;
        const char* keys;
        // The expected top left corner in pixels and the expected scale factors, where 1 keeps the
        // picture at its own 128 x 64.
        float x, y, sx, sy;
    };
    // At 1280 x 1024, 0.5 and 0.25 give 640 and 256. A position of -10 leaves 10 pixels beyond the
    // far edge: 1280 - 10 - 128 = 1142 and 1024 - 10 - 64 = 950. SCALE_X_FROM 640 gives 1280 / 640
    // = 2, so the picture is 256 wide and x is 1280 - 10 - 256 = 1014. STRETCH_Y gives 1024 / 64 =
    // 16, and SCALE_X takes over the y factor as it stands at that token, so the order of the two
    // changes the result.
    const Case cases[] = {
        {"fractions are of the back buffer", "<POSITION> \"0.5\" \"0.25\" </POSITION>", 640, 256, 1, 1},
        {"one and more are pixels", "<POSITION> \"1\" \"1\" </POSITION>", 1, 1, 1, 1},
        {"negative values place the far edge", "<POSITION> \"-10\" \"-10\" </POSITION>", 1142, 950, 1, 1},
        {"the far edge counts the scale",
         "<ALIGN> \"SCALE_X_FROM\" \"640\" </ALIGN><POSITION> \"-10\" \"5\" </POSITION>", 1014, 5, 2, 1},
        {"SCALE_X before STRETCH_Y keeps x", "<ALIGN> \"SCALE_X\" \"STRETCH_Y\" </ALIGN>", 0, 0, 1, 16.f},
        {"STRETCH_Y then SCALE_X keeps proportions", "<ALIGN> \"STRETCH_Y\" \"SCALE_X\" </ALIGN>", 0, 0, 16.f,
         16.f},
        {"STRETCH_X", "<ALIGN> \"STRETCH_X\" </ALIGN>", 0, 0, 10.f, 1},
        {"SCALE_Y_FROM divides the height", "<ALIGN> \"SCALE_Y_FROM\" \"512\" </ALIGN>", 0, 0, 1, 2},
        {"SCALE_X_FROM 0 leaves the factor", "<ALIGN> \"STRETCH_X\" \"SCALE_X_FROM\" \"0\" </ALIGN>", 0, 0,
         10.f, 1},
        {"SCALE_Y_FROM without a value leaves the factor", "<ALIGN> \"STRETCH_Y\" \"SCALE_Y_FROM\" </ALIGN>",
         0, 0, 1, 16.f},
        {"unknown tokens are skipped", "<ALIGN> \"stretch_x\" \"WIDE\" </ALIGN>", 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto background = load(bg(std::string("<Item>") + kTex + c.keys + "</Item>"));
        // Stops the test before the index below could read past an empty list; the rows after a
        // failing one are then not run.
        ASSERT_EQ(background->getItems().size(), 1u);
        const BackgroundItem& item = *background->getItems()[0];
        EXPECT_FLOAT_EQ(item.x, c.x);
        EXPECT_FLOAT_EQ(item.y, c.y);
        EXPECT_FLOAT_EQ(item.scaleX, c.sx);
        EXPECT_FLOAT_EQ(item.scaleY, c.sy);
    }
}

TEST_F(BackgroundTest, OnlyAnExactFirstValueMakesItUnlockable) {
    start(1024, 768);
    // The rows vary the letter case, the place in the list and a trailing space inside the quotes,
    // so the value must be compared whole, untrimmed and case-sensitively. Further values after a
    // matching first one do no harm.
    const std::pair<const char*, bool> cases[] = {
        {"\"UNLOCKABLE\"", true},        {"\"UNLOCKABLE\" \"x\"", true}, {"\"unlockable\"", false},
        {"\"x\" \"UNLOCKABLE\"", false}, {"\"UNLOCKABLE \"", false},     {"", false},
    };
    for (const auto& [values, unlockable] : cases)
        EXPECT_EQ(load(bg("", values))->isUnlockable(), unlockable) << values;
}

TEST_F(BackgroundTest, ChildrenWithoutAnImageMakeNoItemAndKeysFollowTheirItem) {
    start(1024, 768);
    // The first child has only a position and the second a range without a picture, so neither
    // makes an item. The third builds one from its own picture and then a second from its range.
    // Its POSITION goes with the replaced item, but UNLOCKED, though written before the range,
    // must still reach the item that remains.
    auto background = load(bg(std::string("<Leer><POSITION> \"5\" \"5\" </POSITION></Leer>") +
                              "<NurBereich><ANIM_RANGE><SPEED> \"1\" \"2\" \"0\" \"0\" </SPEED></ANIM_RANGE>"
                              "</NurBereich>"
                              "<Ersetzt>" +
                              kTex +
                              "<POSITION> \"7\" \"8\" </POSITION><UNLOCKED> \"0\" </UNLOCKED>"
                              "<ANIM_RANGE>" +
                              kTex + "</ANIM_RANGE></Ersetzt>"));
    ASSERT_EQ(background->getItems().size(), 1u);
    const BackgroundItem& item = *background->getItems()[0];
    EXPECT_EQ(item.name, "Ersetzt");
    EXPECT_FALSE(item.placed) << "the range's picture replaces the item the child built";
    EXPECT_FALSE(item.visible) << "UNLOCKED applies to the replacing item too";
}

TEST_F(BackgroundTest, StayShowsTheItemBetweenRandomPauses) {
    start(1024, 768);
    // The two items differ only in STAY, so the second one shows that DISAPEAR alone does not hide
    // anything.
    auto background =
        load(bg(std::string("<Zeitweise>") + kTex +
                "<POSITION> \"10\" \"10\" </POSITION><STAY> \"3\" </STAY>"
                "<DISAPEAR> \"2\" \"5\" </DISAPEAR></Zeitweise>"
                "<Immer>" +
                kTex + "<POSITION> \"10\" \"10\" </POSITION><DISAPEAR> \"2\" \"5\" </DISAPEAR></Immer>"));
    const BackgroundItem& timed = *background->getItems()[0];
    const BackgroundItem& always = *background->getItems()[1];
    // A copy, since the reference above follows the live item, whose timer changes as the updates
    // run.
    const float firstPause = timed.timer;
    ASSERT_GE(firstPause, 2.f);
    ASSERT_LE(firstPause, 5.f);

    // Each frame draws the two items or only the one without STAY; record when the timed one shows.
    std::vector<bool> shown;
    const double dt = 0.05;
    // 400 frames of 0.05 s cover 20 s. The longest first pause, a showing and the longest second
    // pause take 5 + 3 + 5 = 13 s, so a fourth run begins in time whatever pauses are drawn.
    for (int i = 0; i < 400; ++i) {
        background->update();
        const auto draws = drawsOf([&] { background->draw(0xFFFFFFFFu); });
        ASSERT_GE(draws.size(), 1u) << "the item without STAY is always drawn";
        // The item without STAY accounts for one draw, so a second draw means that the timed item
        // shows.
        shown.push_back(draws.size() == 2);
        setFrameTime(dt);
    }
    EXPECT_FLOAT_EQ(always.stay, 0.f);
    // Runs of equal visibility: hidden for the first pause, shown for about 3 s, hidden again for
    // 2 to 5 s, and so on.
    std::vector<std::pair<bool, double>> runs;
    // Joins neighbouring frames of equal visibility into one run and adds up their time: hidden,
    // hidden, shown becomes a hidden run of 0.10 s and a shown one of 0.05 s.
    for (bool s : shown) {
        if (runs.empty() || runs.back().first != s)
            runs.push_back({s, 0.0});
        runs.back().second += dt;
    }
    ASSERT_GE(runs.size(), 4u);
    EXPECT_FALSE(runs[0].first);
    // Visibility is sampled once a frame, so a run can be off by one frame; the 1e-6 absorbs the
    // rounding of the summed steps.
    EXPECT_NEAR(runs[0].second, firstPause, dt + 1e-6);
    // The last run is left out because the end of the recording cuts it short. With at least four
    // runs, one whole showing and one whole later pause are still checked.
    for (std::size_t i = 1; i + 1 < runs.size(); ++i) {
        if (runs[i].first)
            EXPECT_NEAR(runs[i].second, 3.0, dt + 1e-6) << i;
        else
            EXPECT_TRUE(runs[i].second > 2.0 - dt && runs[i].second < 5.0 + dt)
                << i << ": " << runs[i].second;
    }
}

TEST_F(BackgroundTest, MoversEnterFromTheSideTheirSpeedComesFrom) {
    start(800, 600);
    // AREA 0.1 0.2 0.5 0.6 is (80, 120)-(400, 360).
    struct Case {
        const char* name;
        const char* speed;
        bool placed;
        float x, y; // expected start; NAN: anywhere inside the area
    };
    // SPEED holds the lowest and highest x speed, then the same for y. With a POSITION the signs
    // choose the starting edges: x above zero starts at 80, otherwise at 400, and y below zero
    // starts at 360, otherwise at 120. The POSITION values of 1 appear in no expected start; here
    // only the presence of the key counts.
    const Case cases[] = {
        {"rightward starts at the left edge", "\"20\" \"40\" \"0\" \"0\"", true, 80, 120},
        {"leftward starts at the right edge", "\"-30\" \"-10\" \"0\" \"0\"", true, 400, 120},
        {"zero counts as leftward and downward", "\"0\" \"0\" \"0\" \"0\"", true, 400, 120},
        {"upward starts at the bottom", "\"20\" \"40\" \"-9\" \"-3\"", true, 80, 360},
        {"without POSITION anywhere inside", "\"20\" \"40\" \"0\" \"0\"", false, NAN, NAN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto background = load(bg(std::string("<Vogel><ANIM_RANGE>") + kTex +
                                  (c.placed ? "<POSITION> \"1\" \"1\" </POSITION>" : "") +
                                  "<AREA> \"0.1\" \"0.2\" \"0.5\" \"0.6\" </AREA><SPEED> " + c.speed +
                                  " </SPEED></ANIM_RANGE></Vogel>"));
        const BackgroundItem& item = *background->getItems()[0];
        // The ranges here move and have mode 1; the test with a TURN key expects mode 2.
        EXPECT_EQ(item.mode, 1);
        EXPECT_EQ(item.area, (Rect{80, 120, 400, 360}));
        // NAN equals nothing, itself included, so it has to be asked for with isnan. The start is
        // random in that row and can only be checked against the area's bounds.
        if (std::isnan(c.x)) {
            EXPECT_TRUE(item.x >= 80 && item.x <= 400) << item.x;
            EXPECT_TRUE(item.y >= 120 && item.y <= 360) << item.y;
        } else {
            EXPECT_FLOAT_EQ(item.x, c.x);
            EXPECT_FLOAT_EQ(item.y, c.y);
        }
    }
}

TEST_F(BackgroundTest, AMoverWaitsOutItsTimerCrossesAndComesBackWithNewSpeeds) {
    start(800, 600);
    auto background =
        load(bg(std::string("<Vogel><ANIM_RANGE>") + kTex +
                "<POSITION> \"1\" \"1\" </POSITION><AREA> \"0.1\" \"0.2\" \"0.5\" \"0.6\" </AREA>"
                "<SPEED> \"100\" \"200\" \"0\" \"0\" </SPEED><TIMER> \"1\" \"2\" </TIMER>"
                "</ANIM_RANGE></Vogel>"));
    BackgroundItem& item = *background->getItems()[0];
    // Taken before the first update, because the item's own timer runs down from here on.
    const float wait = item.timer;
    ASSERT_TRUE(wait >= 1.f && wait <= 2.f);
    const float speed = item.velocityX;
    ASSERT_TRUE(speed >= 100.f && speed <= 200.f);
    double t = 0.0;
    // Stops before the step that would use up the timer. With a wait of 1.35 s it makes 13
    // updates, up to 1.3 s, and the item must still stand at the edge after each.
    while (t + 0.1 < wait) {
        setFrameTime(0.1);
        background->update();
        t += 0.1;
        ASSERT_FLOAT_EQ(item.x, 80.f) << "waits at the edge while the timer is positive, t " << t;
    }
    // Travelling: 320 pixels at 100 to 200 per second; once past the right edge it is back at the left.
    bool reentered = false;
    float last = item.x;
    // 100 steps are 10 s. Even the slowest crossing, 320 pixels at 100 per second, needs only 3.2
    // s after the rest of the wait, so the limit is reached only when the item fails to come back.
    for (int i = 0; i < 100 && !reentered; ++i) {
        setFrameTime(0.1);
        background->update();
        // The x speed is positive, so x can only shrink when the item is put back at the left
        // edge.
        reentered = item.x < last;
        last = item.x;
    }
    ASSERT_TRUE(reentered);
    EXPECT_FLOAT_EQ(item.x, 80.f);
    // The loop ends on the very update that put the item back, so the new timer is read before
    // later frames run it down and must lie in the full 1 to 2 s range.
    EXPECT_TRUE(item.timer >= 1.f && item.timer <= 2.f) << item.timer;
    EXPECT_TRUE(item.velocityX >= 100.f && item.velocityX <= 200.f);
}

TEST_F(BackgroundTest, AVerticalMoverLeavesItsAreaForGood) {
    start(800, 600);
    // Equal lowest and highest speeds take the chance out of the velocity: exactly 0 across and 50
    // down.
    auto background = load(bg(std::string("<Fall><ANIM_RANGE>") + kTex +
                              "<AREA> \"0.1\" \"0.2\" \"0.5\" \"0.6\" </AREA>"
                              "<SPEED> \"0\" \"0\" \"50\" \"50\" </SPEED></ANIM_RANGE></Fall>"));
    BackgroundItem& item = *background->getItems()[0];
    // Without a POSITION the starting x is random, so it is saved here to show that a zero x speed
    // leaves it alone.
    const float x = item.x;
    for (int i = 0; i < 100; ++i) {
        setFrameTime(0.1);
        background->update();
    }
    EXPECT_FLOAT_EQ(item.x, x);
    EXPECT_GT(item.y, 360.f + 400.f) << "500 pixels down from inside the area, never put back";
}

TEST_F(BackgroundTest, TurningItemsTurnByTheirSpeed) {
    start(1024, 768);
    auto background = load(bg(std::string("<Sonne><ANIM_RANGE>") + kTex +
                              "<POSITION> \"10\" \"10\" </POSITION><TURN></TURN><SPEED> \"12.5\" </SPEED>"
                              "</ANIM_RANGE></Sonne>"));
    const BackgroundItem& sun = *background->getItems()[0];
    EXPECT_EQ(sun.mode, 2);
    // Four steps of 0.5 s make 2 s, and 12.5 per second then gives the 25 expected below.
    for (int i = 0; i < 4; ++i) {
        setFrameTime(0.5);
        background->update();
    }
    EXPECT_NEAR(sun.angle, 25.0, 1e-9);
    const auto draws = drawsOf([&] { background->draw(0xFFFFFFFFu); });
    ASSERT_EQ(draws.size(), 1u);
    // Turned about the picture's centre: the centre (64, 32) stays at (74, 42).
    const platform::Vec2 c = draws[0].transform.transformPoint(64, 32);
    // Turning about the top left corner instead would swing this point away from 74, 42, while the
    // angle checked above would stay the same.
    EXPECT_NEAR(c.x, 74.f, 1e-3);
    EXPECT_NEAR(c.y, 42.f, 1e-3);
}

TEST_F(BackgroundTest, UnlockingShowsTheItemsAndGlittersOncePerName) {
    start(1024, 768);
    struct Glitter {
        platform::Vec2 offset;
        Rect area;
        std::uint32_t count;
        int mode;
    };
    // This list and the one for stored names are declared outside the inner block because the
    // callbacks hold references to them, and names are still stored while the background is being
    // destroyed.
    std::vector<Glitter> glitter;
    storyServices().addGlitter = [&](platform::Vec2 o, Rect r, std::uint32_t n, int m, platform::Vec2 s) {
        EXPECT_EQ(s.x, 1.f);
        EXPECT_EQ(s.y, 1.f);
        glitter.push_back({o, r, n, m});
    };
    std::vector<std::string> stored;
    storyServices().addUnlock = [&](const std::string& name) { stored.push_back(name); };
    {
        // The block ends the background's life before the last check, since its destruction is
        // what hands the names over.
        auto background =
            load(bg(std::string("<Obelisk>") + kTex +
                        "<POSITION> \"200\" \"100\" </POSITION><UNLOCKED> \"0\" </UNLOCKED></Obelisk>"
                        "<Palme>" +
                        kTex + "<POSITION> \"1\" \"1\" </POSITION><UNLOCKED> \"0\" </UNLOCKED></Palme>",
                    "\"UNLOCKABLE\""));
        EXPECT_TRUE(drawsOf([&] { background->draw(0xFFFFFFFFu); }).empty());

        // The repeated name adds neither glitter nor a second stored entry. The lower-case name
        // and "Niemand" match no item, yet both are kept for the hand-over. "Palme" is unlocked
        // silently, with true, and so adds no glitter.
        background->unlock("Obelisk", false);
        background->unlock("Obelisk", false);
        background->unlock("obelisk", false);
        background->unlock("Palme", true);
        background->unlock("Niemand", false);
        ASSERT_EQ(glitter.size(), 1u);
        EXPECT_EQ(glitter[0].offset.x, 200.f);
        EXPECT_EQ(glitter[0].offset.y, 100.f);
        // The glitter covers the picture where it stands: 200 + 128 = 328 and 100 + 64 = 164.
        EXPECT_EQ(glitter[0].area, (Rect{200, 100, 328, 164}));
        EXPECT_EQ(glitter[0].count, 200u);
        EXPECT_EQ(glitter[0].mode, 2);
        EXPECT_TRUE(background->getItems()[0]->visible);
        EXPECT_TRUE(background->getItems()[1]->visible) << "silent unlocks show the item too";
        EXPECT_EQ(drawsOf([&] { background->draw(0xFFFFFFFFu); }).size(), 2u);
        // Nothing may be handed over while the background still lives.
        EXPECT_TRUE(stored.empty());
    }
    // The names come in the order of their first unlock, each spelling once.
    const std::vector<std::string> expected = {"Obelisk", "obelisk", "Palme", "Niemand"};
    EXPECT_EQ(stored, expected) << "an unlockable background hands every name over when it goes";
}

TEST_F(BackgroundTest, DrawRangeSplitsTheItemsWithoutLosingOrRepeatingOne) {
    start(1024, 768);
    std::string items;
    // Each item cuts its picture from a different left edge, 0 to 3, so the source's left value in
    // a draw record tells which item was drawn.
    for (int i = 0; i < 4; ++i)
        items += "<I" + std::to_string(i) + "><TEXTUR><FILE> \"bild.png\" </FILE><SIZE> \"" +
                 std::to_string(i) +
                 "\" \"0\" \"50\" \"50\" </SIZE></TEXTUR><POSITION> \"5\" \"5\" </POSITION></I" +
                 std::to_string(i) + ">";
    auto background = load(bg(items));
    auto lefts = [](const std::vector<platform::gpu::SpriteDrawRecord>& draws) {
        std::vector<int> out;
        for (const auto& d : draws)
            out.push_back(d.source.left);
        return out;
    };
    const std::vector<int> all = lefts(drawsOf([&] { background->draw(0xFF808080u); }));
    ASSERT_EQ(all, (std::vector<int>{0, 1, 2, 3}));
    // The values lie below, at, inside and beyond the bounds of a list of four. The two calls
    // together must repeat the order of the whole draw, so false has to give the leading items and
    // true the rest, and an out-of-range number must leave everything to one of them.
    for (int n : {-2, 0, 1, 3, 4, 9}) {
        const auto draws = drawsOf([&] {
            background->drawRange(n, false);
            background->drawRange(n, true);
        });
        EXPECT_EQ(lefts(draws), all) << n;
        for (const auto& d : draws)
            EXPECT_EQ(d.color, 0xFFFFFFFFu) << "ranges draw in opaque white";
    }
}

TEST_F(BackgroundTest, AFullScreenPictureIgnoresTheColour) {
    start(1280, 1024);
    // The first item has no POSITION and counts as the full-screen picture; the second has one and
    // so takes the colour passed to draw.
    auto background = load(bg(std::string("<Himmel>") + kTex + "</Himmel><Stein>" + kTex +
                              "<POSITION> \"3\" \"4\" </POSITION></Stein>"));
    const auto draws = drawsOf([&] { background->draw(0xFF808080u); });
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].color, 0xFFFFFFFFu);
    // 1024 / 128 = 8 and 768 / 64 = 12. The back buffer is 1280 x 1024 here so that a stretch to
    // its size, 10 by 16, would be noticed.
    EXPECT_FLOAT_EQ(draws[0].transform.m[0][0], 8.f) << "stretched over the 1024 x 768 layout";
    EXPECT_FLOAT_EQ(draws[0].transform.m[1][1], 12.f);
    EXPECT_EQ(draws[1].color, 0xFF808080u);
}

TEST_F(BackgroundTest, AnimationItemsShowTheirFrameAndIgnoreTimers) {
    start(800, 600);
    // Four frames of 20 x 20 side by side, so frame n is cut from left edge 20 * n.
    picture("strip.png", 80, 20);
    testsupport::writeFile(
        work.file("vogel.ani"),
        "<>\n \t</>\n<ANIMATIONS><ANIMATION_FRAMES><NAME> \"f\" </NAME><ANIMATIONFILE>"
        "<TEXTUR_FILE> \"strip.png\" </TEXTUR_FILE><FIRST_FRAME> \"0\" \"0\" \"20\" \"20\" "
        "</FIRST_FRAME><ANZAHL> \"4\" \"1\" </ANZAHL></ANIMATIONFILE></ANIMATION_FRAMES>"
        "<ANIMATION><NAME> \"flug\" </NAME><ANIMATION_FRAME_NAME> \"f\" </ANIMATION_FRAME_NAME>"
        "<FRAMES> \"0\" \"1\" \"2\" \"3\" </FRAMES><SPEED> \"10\" </SPEED></ANIMATION>"
        "</ANIMATIONS>\n");
    auto background = load(
        bg("<Vogel><STAY> \"3\" </STAY><ANIM_RANGE><ANIM><FILE> \"vogel.ani\" \"flug\" </FILE></ANIM>"
           "<ALIGN> \"STRETCH_X\" </ALIGN><POSITION> \"-10\" \"0.5\" </POSITION><TIMER> \"2\" \"5\" </TIMER>"
           "</ANIM_RANGE></Vogel>"
           "<Fehlt><ANIM_RANGE><ANIM><FILE> \"vogel.ani\" \"keine\" </FILE></ANIM></ANIM_RANGE></Fehlt>"));
    ASSERT_EQ(background->getItems().size(), 1u) << "an animation the file lacks makes no item";
    const BackgroundItem& bird = *background->getItems()[0];
    ASSERT_NE(bird.animation, nullptr);
    EXPECT_FLOAT_EQ(bird.scaleX, 40.f) << "STRETCH_X fits the frame's width";
    // 800 / 20 = 40 makes the frame 800 pixels wide, so x comes to -10: the far edge rule uses the
    // scaled width of one frame, not of the whole strip.
    EXPECT_FLOAT_EQ(bird.x, 800.f - 10.f - 20.f * 40.f);
    EXPECT_FLOAT_EQ(bird.y, 300.f);
    std::vector<int> lefts;
    // At a speed of 10 frames a second the draws fall at 0, 0.12 and 0.24 s, which are frames 0, 1
    // and 2. Steps of 0.12 keep the samples off the exact frame changes.
    for (int i = 0; i < 3; ++i) {
        const auto draws = drawsOf([&] { background->draw(0xFFFFFFFFu); });
        ASSERT_EQ(draws.size(), 1u) << "drawn though its timer is running";
        lefts.push_back(draws[0].source.left);
        setFrameTime(0.12);
        background->update();
    }
    EXPECT_EQ(lefts, (std::vector<int>{0, 20, 40}));
}

TEST_F(BackgroundTest, LoadFileReadsTheFirstBgChild) {
    start(1024, 768);
    // ANDERS comes first and holds a picture, but is no BG; the second BG must be ignored. Only A
    // and B of the first BG count, hence 2.
    testsupport::writeFile(work.file("Menu/Menu.cfg"),
                           std::string("<>\r\n \t</>\r\n<MENU><ANDERS><A>") + kTex + "</A></ANDERS><BG><A>" +
                               kTex + "</A><B>" + kTex + "</B></BG><BG><C>" + kTex + "</C></BG></MENU>\r\n");
    testsupport::writeFile(work.file("Menu/Leer.cfg"),
                           std::string("<>\r\n \t</>\r\n<MENU><A>") + kTex + "</A></MENU>\r\n");
    // The names use backslashes and are relative, yet must find the files written under the work
    // folder. A file without a BG and a file that does not exist both leave the background empty.
    const std::pair<const char*, std::size_t> cases[] = {
        {"Menu\\Menu.cfg", 2}, {"Menu\\Leer.cfg", 0}, {"Menu\\Fehlt.cfg", 0}};
    for (const auto& [file, count] : cases) {
        Background background;
        background.loadFile(file);
        EXPECT_EQ(background.getItems().size(), count) << file;
    }
}

TEST_F(BackgroundTest, AnEmitterAreaStartsItsEventAroundThePointAndTheBackgroundStepsIt) {
    // One event that spawns every 0.1 s and whose particles live 5 s, so those spawned in the
    // short run below are still alive when they are checked.
    testsupport::writeFile(work.file("Game/Partikel.cfg"),
                           "<>\r\n \t</>\r\n<PARTIKEL>\r\n<punkt></punkt>\r\n<Events>\r\n"
                           "<Funken> <Partikel> \"punkt\" </Partikel> <Spawn> <a> \"0\" \"0\" </a> </Spawn> "
                           "<Lifetime> \"5\" \"5\" </Lifetime> <SpawnTime> \"0.1\" </SpawnTime> </Funken>\r\n"
                           "</Events>\r\n</PARTIKEL>\r\n");
    start(1024, 768);
    auto background = load(bg(std::string("<Bild>") + kTex + "</Bild>"));
    // Without a particle manager the call does nothing.
    background->addEmitterArea("Funken", 100, 50);
    EXPECT_EQ(background->getPartikelManager(), nullptr);

    auto manager = std::make_unique<PartikelManager>(0.f, 0.f, 1.f, 1.f);
    manager->load("Funken");
    // The background takes ownership in the next step; this plain pointer stays usable only as
    // long as the background keeps the manager.
    PartikelManager* m = manager.get();
    background->setPartikelManager(std::move(manager));
    // Only "Funken" was loaded into the manager, so another name must start nothing.
    background->addEmitterArea("Unbekannt", 1, 1);
    EXPECT_TRUE(m->getRunning().empty());

    background->addEmitterArea("Funken", 100, 50);
    ASSERT_EQ(m->getRunning().size(), 1u);
    const Poly* area = m->getRunning()[0]->getSpawnArea();
    ASSERT_NE(area, nullptr);
    // The spawn area is a polygon of five points, each 10 pixels from the given point. It lies
    // within that circle, which is why 10 also bounds the particles' distance below.
    ASSERT_EQ(area->getPoints().size(), 5u);
    for (const platform::Vec2& p : area->getPoints())
        EXPECT_NEAR(std::hypot(p.x - 100.f, p.y - 50.f), 10.f, 1e-3f);

    // The background steps its particles after its items, and draws them after its items.
    for (int i = 0; i < 3; ++i) {
        // Three steps of 0.05 s make 0.15 s, enough to pass the spawn time of 0.1 s once.
        setFrameTime(0.05);
        background->update();
    }
    EXPECT_FALSE(m->getRunning()[0]->getParticles().empty());
    for (const auto& p : m->getRunning()[0]->getParticles())
        EXPECT_LE(std::hypot(p->posX - 100.f, p->posY - 50.f), 10.f + 1e-3f);
    // The one record is the picture item; the particle type in the file above names no picture,
    // and none is expected from it.
    EXPECT_EQ(drawsOf([&] { background->draw(0xFFFFFFFFu); }).size(), 1u);
}

} // namespace
