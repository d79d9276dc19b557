/*
 * Checks where the info box and the floating texts land on a 1024 x 768 screen and what they draw,
 * element by element. The tests place the mouse first, because the box, and a text given no point
 * of its own, take their position from it when they are constructed. Drawing goes to a recording
 * canvas, whose lines are then picked out by kind and compared as strings. The first fixture
 * offers no fonts, so measured texts keep their nominal rectangles; the second one offers
 * fixed-width fonts, so that wrapping and shifting at the edges depend on the text.
 */
#include "WorldTestSupport.h"

#include "gfx/D3D.h"
#include "gfx/FontManager.h"
#include "platform/gpu/font/DeviceFont.h"
#include "world/InfoBox.h"

#include <vector>

namespace {

using worldtest::WorldTest;

/// The boxes measure their texts with the device's fonts, as the game's canvas does: without a
/// font of the name the rectangle stays as given.
void measureWithDeviceFonts(testsupport::RecordingCanvas& canvas) {
    // The lambda asks for the font manager at each call instead of capturing one, so fonts offered
    // after the measurer was installed are still found.
    canvas.measurer = [](const std::string& font, const std::string& text, const platform::Rect& area,
                         std::uint32_t format) {
        platform::Rect r = area;
        // DT_CALCRECT makes the call fit the copied rectangle to the text instead of drawing, so
        // the colour 0 is never seen.
        if (FontManager* fonts = D3D::getInstance()->getFontManager())
            fonts->drawText(font, text.c_str(), &r, format | DT_CALCRECT, 0);
        return r;
    };
}

class InfoBoxTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        measureWithDeviceFonts(*canvas);
    }
};

// In open space the box starts 50 to the right of the mouse, with its top level with it. The last
// row shows both edge rules at once: 900 - 250 gives the left edge 650, while the top is 588 and
// not 650 + 50, so the limit at the bottom wins over the lowering.
TEST_F(InfoBoxTest, PlacementKeepsTheBoxOnScreen) {
    // Without fonts the measured texts keep the nominal rectangle, so the box is 350 x 120.
    const struct {
        float mx, my;
        platform::Rect box;
    } cases[] = {
        {100.f, 200.f, {150, 200, 500, 320}},
        {774.f, 200.f, {524, 250, 874, 370}}, // at W - 250 it opens to the left, 50 lower
        {100.f, 668.f, {150, 588, 500, 708}}, // 100 above the bottom: it starts at H - 180
        {900.f, 650.f, {650, 588, 1000, 708}},
    };
    for (const auto& c : cases) {
        moveMouse(c.mx, c.my);
        InfoBox box(nullptr, "Title", "Text");
        EXPECT_EQ(box.getBox(), c.box) << c.mx << "," << c.my;
        // The anchor stays the raw mouse point even where the box was opened to the left or moved
        // up.
        EXPECT_EQ(box.getAnchor(), (platform::Vec2{c.mx, c.my}));
    }
}

// A lift brings the frame's bottom, 738, up to the top of the panel it meets. A panel at 698
// therefore moves the box by 40, from 588 to 548, and of two panels the larger lift counts. Edges
// that only touch do not meet: at 738 nothing moves, at 737 the box rises by 1.
TEST_F(InfoBoxTest, ABoxIsLiftedAboveTheHudPanelsItsFrameMeets) {
    // The box of a mouse 100 above the bottom of a 1024 x 768 screen: (150, 588)-(500, 708), its
    // frame (140, 578)-(510, 738). Panels are the HUD's areas along the bottom edge.
    const struct {
        const char* what;
        std::vector<platform::Rect> areas;
        int top; // of the box afterwards
    } cases[] = {
        {"no panel", {}, 588},
        {"a panel beside the frame", {{520, 660, 1024, 768}}, 588},
        {"a panel whose top lies just below the frame", {{0, 738, 400, 768}}, 588},
        {"a panel under the frame's last row", {{0, 737, 400, 768}}, 587},
        {"a panel 70 high", {{0, 698, 400, 768}}, 548},
        {"the higher of two panels", {{0, 698, 200, 768}, {300, 668, 600, 768}}, 518},
        {"a panel in the upper half stays over the box", {{0, 300, 400, 700}}, 588},
        {"a panel up to the middle of the screen", {{0, 400, 1024, 768}}, 250},
    };
    for (const auto& c : cases) {
        moveMouse(100.f, 668.f);
        // Each row needs a fresh box, because keepClearOf moves the box it is called on.
        InfoBox box(nullptr, "Title", "Text");
        // A panel starting at 300, above the screen's middle of 384, moves nothing, while one
        // starting at 400 lifts the box by the full 338.
        box.keepClearOf(c.areas);
        EXPECT_EQ(box.getBox().top, c.top) << c.what;
        EXPECT_EQ(box.getBox().bottom - box.getBox().top, 120) << c.what << ": the size stays";
        EXPECT_EQ(box.getBox().left, 150) << c.what << ": the horizontal place stays";
    }
}

TEST_F(InfoBoxTest, DrawsFrameIconAndTexts) {
    AnimationManager store;
    Animation* icon = addAnimation(store, "icon", 40, 20);
    moveMouse(100.f, 200.f);
    InfoBox box(icon, "Well", "3 loads remaining!");
    box.draw();
    ASSERT_EQ(lines("frame").size(), 1u);
    EXPECT_EQ(lines("frame")[0], "frame 140 190 510 350 corner 20 7FFFFFFF 7FFFFFFF");
    // 40 x 20 fits 80 x 60 at scale 2 (80 / 40 is below 60 / 20), centred on the box's middle.
    expectOneSprite("scale 2.0000 2.0000 at 160.00 240.00");
    const auto texts = lines("text");
    ASSERT_EQ(texts.size(), 2u);
    // The picture takes up the first 100 pixels, so both texts start at 150 + 100 = 250. They
    // share one rectangle and are kept apart by their formats, which are hexadecimal DT flags: 11
    // is DT_CENTER with DT_WORDBREAK, and 19 adds DT_BOTTOM.
    EXPECT_EQ(texts[0], "text Normal [Well] 250 220 500 320 fmt 11 FF000000");
    EXPECT_EQ(texts[1], "text Mini [3 loads remaining!] 250 220 500 320 fmt 19 FF000000");
}

// The info box and a floating text, element by element: font, format, colour and alpha.
TEST_F(InfoBoxTest, EachDrawnElementHasItsFontFormatColourAndAlpha) {
    AnimationManager store;
    Animation* icon = addAnimation(store, "icon", 40, 20);
    FloatingText floating("-10", 200, 668);
    setFrameTime(1.0);
    floating.update(); // stands still for a second
    // update also draws, so the first frame's lines are dropped here; otherwise they would shift
    // the indexes used in the rows.
    canvas->lines.clear();
    moveMouse(100.f, 200.f);
    InfoBox box(icon, "Well", "3 loads remaining!");
    box.draw();
    setFrameTime(0.25);
    floating.update(); // a quarter second into the fade: alpha 191.25
    struct Row {
        const char* element;
        const char* kind;
        // Counts only lines of the same kind, in drawing order. The box records its title and text
        // first, so the floating text is text 2.
        int index;
        const char* part; // font, format and colour as recorded
    };
    // Alphas are cut to whole numbers: 191.25 becomes BF (191) for the text, and a quarter of it,
    // 47.8, becomes 2F (47) for the halo.
    const Row rows[] = {
        {"info box frame: corner 20, white at half opacity", "frame", 0, "corner 20 7FFFFFFF 7FFFFFFF"},
        {"info box picture: opaque white", "sprite", 0, "colour FFFFFFFF"},
        {"info box title: Normal, centred with word breaks, black", "text", 0, "text Normal [Well]"},
        {"info box title format", "text", 0, "fmt 11 FF000000"},
        {"info box text: Mini, centred at the bottom with word breaks, black", "text", 1,
         "text Mini [3 loads remaining!]"},
        {"info box text format", "text", 1, "fmt 19 FF000000"},
        {"floating text halo: Buttons, centred, white at a quarter of its alpha", "halo", 0,
         "halo Buttons [-10] -50 618 450 668 r 4.0 20 3 fmt 5 2FFFFFFF"},
        {"floating text: Buttons, centred, black at its alpha", "text", 2,
         "text Buttons [-10] -50 618 450 668 fmt 5 BF000000"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.element);
        const auto found = lines(row.kind);
        ASSERT_GT(found.size(), std::size_t(row.index));
        EXPECT_NE(found[row.index].find(row.part), std::string::npos) << found[row.index];
    }
}

TEST_F(InfoBoxTest, WithoutIconTheTextsStartAtTheLeft) {
    moveMouse(100.f, 200.f);
    InfoBox box(nullptr, "Well", "x");
    box.draw();
    EXPECT_TRUE(lines("sprite").empty());
    // Without a picture the texts begin 20 from the box's left edge instead of 100.
    EXPECT_EQ(lines("text")[0], "text Normal [Well] 170 220 500 320 fmt 11 FF000000");
}

// Two steps of 0.5 use up the standing second exactly and change nothing. The following 0.01 +
// 0.49 make half a second of fading, so alpha is 255 x 0.5 = 127.5.
TEST_F(InfoBoxTest, FloatingTextStandsOneSecondThenRisesAndFades) {
    FloatingText t("-10", 200, 668);
    setFrameTime(0.5);
    t.update();
    t.update();
    EXPECT_FLOAT_EQ(t.alpha, 255.f);
    EXPECT_FLOAT_EQ(t.y, 668.f);
    setFrameTime(0.01);
    t.update(); // starts to fade
    setFrameTime(0.49);
    t.update();
    EXPECT_NEAR(t.alpha, 127.5f, 1e-3);
    canvas->lines.clear();
    // A frame of no length draws again without moving the fade on, so the recorded colours belong
    // to the alpha just checked: 127 is 7F, and a quarter of it, 31.875, is cut to 1F.
    setFrameTime(0.0);
    t.update();
    EXPECT_NE(lines("halo")[0].find("r 4.0 20 3 fmt 5 1FFFFFFF"), std::string::npos)
        << "halo alpha 31" << lines("halo")[0];
    EXPECT_NE(lines("text")[0].find("fmt 5 7F000000"), std::string::npos) << lines("text")[0];
    EXPECT_FLOAT_EQ(t.x, 200.f) << "an explicit point is not moved";
    setFrameTime(0.6);
    t.update();
    // 1.1 seconds of fading would give -25.5, so this shows that alpha stops at 0.
    EXPECT_FLOAT_EQ(t.alpha, 0.f);
}

TEST_F(InfoBoxTest, FloatingTextAtTheMouse) {
    moveMouse(300.f, 400.f);
    FloatingText t("Storage is full!");
    EXPECT_EQ(t.x, 300.f);
    EXPECT_EQ(t.y, 400.f);
    t.update();
    // The drawn rectangle reaches 250 to either side of x and 50 above y.
    EXPECT_NE(lines("text")[0].find("[Storage is full!] 50 350 550 400"), std::string::npos)
        << lines("text")[0];
}

} // namespace

namespace {

using worldtest::WorldTest;

/// With fonts of fixed metrics (every character 5 pixels wide, lines 10 high) the texts measure.
class MeasuredTextTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        measureWithDeviceFonts(*canvas);
        // These are the names that the info box and the floating text draw with; a name left out
        // would keep its nominal rectangle.
        for (const char* name : {"Buttons", "Normal", "Mini"}) {
            FontDesc d;
            d.name = name;
            d.height = 10;
            D3D::getInstance()->getFontManager()->offerFont(
                std::make_unique<Font>(d, platform::gpu::DeviceFont::createFixedMetric(10)));
        }
    }
};

TEST_F(MeasuredTextTest, FloatingTextNearTheRightEdgeIsShiftedLeftUntilItEndsThere) {
    moveMouse(1010.f, 400.f);
    FloatingText t(std::string(40, 'x')); // 200 pixels
    // The text is centred on x, so it would end at 1010 + 100 = 1110, which is 86 beyond the
    // screen; x becomes 924. At the left, 20 - 100 is negative and x becomes half the width.
    EXPECT_FLOAT_EQ(t.x, 1010.f - (1010.f + 100.f - 1024.f));
    moveMouse(20.f, 400.f);
    FloatingText left(std::string(40, 'x'));
    EXPECT_FLOAT_EQ(left.x, 100.f) << "and right at the left edge";
    FloatingText fixed(std::string(40, 'x'), 1010, 400);
    EXPECT_FLOAT_EQ(fixed.x, 1010.f) << "an explicit point is not moved";
}

TEST_F(MeasuredTextTest, LongTooltipWrapsInsideTheTextWidthAndMakesTheBoxTaller) {
    moveMouse(100.f, 200.f);
    InfoBox shortBox(nullptr, "Well", "3 loads remaining!");
    InfoBox longBox(nullptr, "Well",
                    std::string(30, 'w') + " " + std::string(30, 'w') + " " + std::string(30, 'w'));
    // The long text's 92 characters measure 460 pixels, more than the nominal box width of 350, so
    // it has to break at its spaces. The extra lines show as a lower bottom edge, while the right
    // edge may not pass 150 + 350 = 500.
    EXPECT_GT(longBox.getBox().bottom, shortBox.getBox().bottom);
    EXPECT_LE(longBox.getBox().right, shortBox.getBox().left + 250 + 100) << "wrapped, not widened";
}

} // namespace
