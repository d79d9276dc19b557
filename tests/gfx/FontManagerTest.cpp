// The named fonts: the fonts tree (defaults, "BOLD", first definition wins), heights scaled with
// the back-buffer width, font files installed from the archive only, anchored boxes, halos,
// drawing by name and by record, layout on the fixed-metric font and real glyphs on the back
// buffer, and the sample "Fonts\fonts.fnt".
#include "GfxTestSupport.h"

#include "core/GobArchive.h"
#include "core/Node.h"
#include "gfx/FontManager.h"
#include "gfx/Sprite.h"
#include "gfx/TextHaloCache.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace {

using namespace gfxtest;
using platform::Rect;
using platform::Vec2;
using Calls = std::vector<FontManager::DrawCall>;

// The tests that use real glyphs need DejaVu installed on the machine. The archive test reads this
// very file and stops at once if it comes back empty.
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Puts the body inside the FONTS node, after an empty leading node, so that a test writes nothing
// but the children it cares about, such as Fonts or Ressources. The caller owns the tree.
std::unique_ptr<Node> tree(const std::string& body) {
    return Node::parse("<>\n \t</>\n<FONTS>\n" + body + "\n</FONTS>\n");
}

// Builds a Fonts block with a single font. Empty keys are allowed: fontNode("F", "") gives
// "<Fonts><F></F></Fonts>", a font made of defaults.
std::string fontNode(const std::string& name, const std::string& keys) {
    return "<Fonts><" + name + ">" + keys + "</" + name + "></Fonts>";
}

// Reads in binary mode so that no byte is translated. A file that cannot be opened gives an empty
// string rather than an error, so callers have to check for it.
std::string fileBytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FontManagerTest : public GfxTest {
protected:
    /// A manager that records its draws instead of looking at pixels.
    std::unique_ptr<FontManager> recording(const std::string& body) {
        // The tree dies when this function returns while the manager lives on, so the manager must
        // take all it needs from the tree in its constructor. The observer captures the fixture,
        // which outlives a manager held in a test body.
        auto t = tree(body);
        auto m = std::make_unique<FontManager>(t.get(), nullptr);
        m->setDrawObserver([this](const FontManager::DrawCall& c) { calls.push_back(c); });
        return m;
    }
    /// Adds a fixed-metric font (advance ceil(h / 2), line height h) under name.
    static Font* addFixed(FontManager& m, const std::string& name, int h) {
        // Ownership of the font moves into the manager, so the pointer is fetched again by name
        // afterwards. It is borrowed and valid only as long as the manager keeps the font.
        FontDesc d;
        d.name = name;
        d.height = h;
        m.offerFont(std::make_unique<Font>(d, platform::gpu::DeviceFont::createFixedMetric(h)));
        return m.getFont(name);
    }
    /// Clears the back buffer, runs draw inside a sprite batch and returns the back buffer.
    platform::gpu::PixelImage drawFrame(D3D* d3d, platform::Color background,
                                        const std::function<void()>& draw) {
        // A null rectangle fills the whole surface, so nothing from an earlier frame can show up
        // in the comparison.
        d3d->getDevice()->colorFill(d3d->getBackBuffer(), nullptr, background);
        EXPECT_TRUE(d3d->getSprite()->begin(platform::gpu::kSpriteAlphaBlend));
        draw();
        d3d->getSprite()->end();
        platform::gpu::LockedRect locked;
        EXPECT_EQ(d3d->getBackBuffer()->lockRect(locked, nullptr, 0), S_OK);
        // The pixels are copied between lock and unlock, so the returned picture stays as it is
        // when the next frame is drawn over the back buffer.
        platform::gpu::PixelImage copy = d3d->getBackBuffer()->image();
        d3d->getBackBuffer()->unlockRect();
        return copy;
    }
    /// The bounding box of the pixels that differ from background (empty when none does).
    static Rect changed(const platform::gpu::PixelImage& img, platform::Color background) {
        // Starts inside out, with left and top at their largest and right and bottom at 0, so the
        // first differing pixel sets all four edges. Right and bottom are exclusive: one pixel at
        // (5, 7) gives {5, 7, 6, 8}. If no pixel differs the box stays inside out and a plain
        // Rect{} is returned, which tests can compare with.
        Rect box{img.width, img.height, 0, 0};
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x)
                if (img.row(y)[x] != background) {
                    box.left = std::min(box.left, x);
                    box.top = std::min(box.top, y);
                    box.right = std::max(box.right, x + 1);
                    box.bottom = std::max(box.bottom, y + 1);
                }
        return box.empty() ? Rect{} : box;
    }

    // Filled in drawing order by the observers and not emptied between draws; a test that looks at
    // one step clears it first.
    Calls calls;
};

// ---- the fonts tree ------------------------------------------------------------------------------

TEST_F(FontManagerTest, HeightFollowsTheBackBufferWidth) {
    D3D* d3d = startDevice();
    struct Case {
        std::uint32_t width;
        int height;
    };
    // Below 1440 the expected heights follow 26 * width / 1280, cut to whole pixels: 1024 gives
    // 20.8 and so 20, 1439 gives 29.2 and so 29. From 1440 on the design height is used unscaled,
    // which is why the font shrinks from 29 to 26 across that one pixel.
    for (const Case c : {Case{1024, 20}, Case{1280, 26}, Case{1439, 29}, Case{1440, 26}, Case{1600, 26}}) {
        SCOPED_TRACE(c.width);
        // Set before the manager is built, and a new manager is built for each width, so no font
        // made for an earlier width is measured.
        d3d->width = c.width;
        auto t = tree(fontNode("Normal", "<Size> \"26\" </Size>"));
        FontManager m(t.get(), nullptr);
        const Font* f = m.getFont("Normal");
        ASSERT_NE(f, nullptr);
        ASSERT_NE(f->getDeviceFont(), nullptr);
        EXPECT_EQ(f->getDeviceFont()->description().height, c.height);
        EXPECT_EQ(f->getDeviceFont()->metrics().height, c.height);
        // The record keeps the design height.
        EXPECT_EQ(f->getDesc().height, 26);
    }
}

TEST_F(FontManagerTest, KeysOfAFontAndTheirDefaults) {
    startDevice();
    struct Case {
        const char* name;
        std::string keys;
        std::string face;
        int height;
        bool italic;
        std::uint32_t weight;
    };
    // Every case names all four results, so a key that wrongly touched another one would show.
    // Only the exact text "BOLD" changes the weight, to 900; other spellings and numbers leave it
    // at 400. An empty key counts as one that was not given.
    const Case cases[] = {
        {"nothing given", "", "Arial", 26, false, 400},
        {"bold in capitals", "<Weight> \"BOLD\" </Weight>", "Arial", 26, false, 900},
        {"bold in lower case", "<Weight> \"bold\" </Weight>", "Arial", 26, false, 400},
        {"a number is no weight", "<Weight> \"700\" </Weight>", "Arial", 26, false, 400},
        {"keys without values keep the defaults", "<Size> </Size><Italic></Italic><Font_Name></Font_Name>",
         "Arial", 26, false, 400},
        {"every key",
         "<Font_Name> \"DejaVu Serif\" </Font_Name><Size> \"40\" </Size><Italic> \"1\" </Italic>"
         "<Weight> \"BOLD\" </Weight>",
         "DejaVu Serif", 40, true, 900},
        {"keys are compared with case", "<SIZE> \"40\" </SIZE><italic> \"1\" </italic>", "Arial", 26, false,
         400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = tree(fontNode("F", c.keys));
        FontManager m(t.get(), nullptr);
        const Font* f = m.getFont("F");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->getDesc().faceName, c.face);
        // The height is checked on the record alone, since the device font's height also depends
        // on the back-buffer width. Weight, slant and face are not scaled and are compared on
        // both.
        EXPECT_EQ(f->getDesc().height, c.height);
        EXPECT_EQ(f->getDesc().italic, c.italic);
        EXPECT_EQ(f->getDesc().weight, c.weight);
        EXPECT_EQ(f->getDesc().quality, 5u);
        ASSERT_NE(f->getDeviceFont(), nullptr);
        EXPECT_EQ(f->getDeviceFont()->description().weight, c.weight);
        EXPECT_EQ(f->getDeviceFont()->description().italic, c.italic);
        EXPECT_EQ(f->getDeviceFont()->description().faceName, c.face);
    }
}

TEST_F(FontManagerTest, FirstDefinitionOfANameWins) {
    startDevice();
    // "A" is defined twice around "B". The later one makes no second font, so two fonts remain and
    // A keeps height 30, yet its description is still recorded, which makes three.
    auto t = tree("<Fonts><A><Size> \"30\" </Size></A><B></B><A><Size> \"12\" </Size></A></Fonts>");
    FontManager m(t.get(), nullptr);
    ASSERT_EQ(m.getFonts().size(), 2u);
    EXPECT_EQ(m.getFont("A")->getDesc().height, 30);
    EXPECT_EQ(m.getDescriptions().size(), 3u);
    EXPECT_EQ(m.getFont("a"), nullptr);

    // Release empties fonts and descriptions alike, and a lookup afterwards gives null instead of
    // a pointer to a font that is gone.
    m.release();
    EXPECT_TRUE(m.getFonts().empty());
    EXPECT_TRUE(m.getDescriptions().empty());
    EXPECT_EQ(m.getFont("A"), nullptr);
}

TEST_F(FontManagerTest, FontFilesComeFromTheArchiveOnlyWithAPauseEach) {
    startDevice();
    const std::string ttf = fileBytes(kDejaVu);
    ASSERT_FALSE(ttf.empty());
    testsupport::writeFile(work.file("fonts.gob"),
                           archiveImage({{"Fonts\\Face.ttf", ttf}, {"Fonts\\junk.ttf", "not a font"}}));
    // This file lies on disk but not in the archive, so its entry has to end up without a handle.
    testsupport::writeFile(work.file("Fonts/Loose.ttf"), ttf);
    auto archive = GobArchive::open(work.file("fonts.gob"));
    ASSERT_NE(archive, nullptr);
    // The first path differs from the member "Fonts\Face.ttf" in case and in the kind of slash and
    // must still find it. The second "Face" repeats a name already taken, so four definitions lead
    // to three entries.
    const std::string resources = "<Ressources>"
                                  "<Face><File> \"fonts/face.TTF\" </File></Face>"
                                  "<Loose><File> \"Fonts\\Loose.ttf\" </File></Loose>"
                                  "<Junk><File> \"Fonts\\junk.ttf\" </File></Junk>"
                                  "<Face><File> \"Fonts\\junk.ttf\" </File></Face>"
                                  "</Ressources>";
    auto t = tree(resources);

    // Time is read from the manual clock, which the pauses move forward, so the sum can be
    // compared exactly: Face, Junk and the second Face make three pauses of 500000 microseconds.
    const std::int64_t before = platform::manualClock().micros();
    {
        FontManager m(t.get(), archive.get());
        // A pause after every member read (the second "Face" is read, then refused); none for a
        // missing member.
        EXPECT_EQ(platform::manualClock().micros() - before, 3 * 500000);
        const auto& files = m.getFontFiles();
        ASSERT_EQ(files.size(), 3u);
        EXPECT_EQ(files[0]->getName(), "Face");
        EXPECT_NE(files[0]->getHandle(), 0u);
        EXPECT_EQ(files[0]->getFontCount(), 1u);
        EXPECT_EQ(files[1]->getName(), "Loose");
        EXPECT_EQ(files[1]->getHandle(), 0u);
        EXPECT_EQ(files[2]->getHandle(), 0u);
        EXPECT_EQ(files[2]->getFontCount(), 0u);
        // Copied out because release() below drops the entries that files refers to, while the
        // registry is still asked about this handle afterwards.
        const auto handle = files[0]->getHandle();
        EXPECT_FALSE(platform::gpu::FontRegistry::process().familiesOf(handle).empty());
        // What was found but could not be installed is named; a missing member is not.
        const std::string text = log("Fonts_Log.txt");
        EXPECT_NE(
            text.find("FontFile::FontFile   font file cannot be used: Fonts\\junk.ttf holds no font face"),
            std::string::npos)
            << text;
        EXPECT_EQ(text.find("Loose.ttf"), std::string::npos) << text;
        m.release();
        // Removed with its entry.
        EXPECT_TRUE(platform::gpu::FontRegistry::process().familiesOf(handle).empty());
    }

    // Without the archive nothing is installed.
    FontManager loose(t.get(), nullptr);
    // The entries are still listed without an archive, each with handle 0, so a handle and not the
    // presence of an entry tells whether a font was installed. That holds for Loose.ttf too,
    // although it lies on disk.
    ASSERT_EQ(loose.getFontFiles().size(), 3u);
    for (const auto& f : loose.getFontFiles())
        EXPECT_EQ(f->getHandle(), 0u) << f->getName();
}

// ---- placement -----------------------------------------------------------------------------------

TEST(FontPlacement, AnchoredBoxes) {
    struct Case {
        const char* name;
        Vec2 point;
        std::uint32_t format;
        Rect box;
    };
    // The box is always as high as the screen, 768, and moves with the point. Centring takes half
    // a screen to each side: x 600.5 gives 600 - 512 = 88 to 600 + 512 = 1112. In the last case y
    // -10.5 becomes -10 before the height is added, hence 758; rounding down would give -11.
    const Case cases[] = {
        {"no flag: from the point to the right edge", {100.7f, 50.2f}, 0, {100, 50, 1024, 818}},
        {"right: ends at x", {500, 40}, DT_RIGHT, {0, 40, 500, 808}},
        {"centre: screen-wide around x", {600.5f, 0}, DT_CENTER, {88, 0, 1112, 768}},
        {"centre wins over right", {512, 0}, DT_CENTER | DT_RIGHT, {0, 0, 1024, 768}},
        {"vertical centre", {0, 300}, DT_VCENTER, {0, -84, 1024, 684}},
        {"truncated toward zero", {-0.5f, -10.5f}, 0, {0, -10, 1024, 758}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FontManager::anchoredRect(c.point, c.format, 1024, 768), c.box);
    }
}

TEST(FontPlacement, HaloCopiesAndOffsets) {
    const Rect r{100, 100, 300, 200};
    struct Case {
        const char* name;
        int directions, steps;
        std::size_t copies;
    };
    // The number of copies is the directions, held between 0 and 10, times steps + 1: ten
    // directions with two steps give 10 * 3 = 30. With no steps one copy per direction is left,
    // the one at the full radius.
    for (const Case& c : {Case{"ten directions, two steps", 10, 2, 30},
                          Case{"more than ten count as ten", 12, 2, 30}, Case{"no direction", 0, 2, 0},
                          Case{"negative directions", -3, 1, 0}, Case{"one copy per direction", 4, 0, 4}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FontManager::haloRects(r, 3.0, c.directions, c.steps).size(), c.copies);
    }

    // One direction without steps: one copy moved down by the radius.
    EXPECT_EQ(FontManager::haloRects(r, 5.0, 1, 0), (std::vector<Rect>{{100, 105, 300, 205}}));
    // Four directions at right angles, the farthest copy first in each.
    const std::vector<Rect> four = FontManager::haloRects(r, 6.0, 4, 1);
    // The sine of the angle moves x and the cosine moves y, so the first direction points down and
    // the next one right. With radius 6 and one step each direction has a copy at 6 pixels and one
    // at 3. The order matters as well, since the vectors are compared element by element.
    const std::vector<Rect> expected = {
        {100, 106, 300, 206},
        {100, 103, 300, 203}, // down
        {106, 100, 306, 200},
        {103, 100, 303, 200}, // right
        {100, 94, 300, 194},
        {100, 97, 300, 197}, // up (cos 180 is -1)
        // Left: the angle falls just short of 270 degrees, so the cosine is a hair below zero
        // and truncation takes the copies one pixel up.
        {94, 99, 294, 199},
        {97, 99, 297, 199},
    };
    EXPECT_EQ(four, expected);
}

// ---- drawing -------------------------------------------------------------------------------------

TEST_F(FontManagerTest, EveryDrawByNameReachesItsFontWithItsRectangle) {
    D3D* d3d = startDevice();
    // The anchored and the full-screen draws take their box from this size, so it is fixed here
    // for the rectangles expected below.
    d3d->width = 1024;
    d3d->height = 768;
    auto m = recording("<Fonts><Mini></Mini></Fonts>");
    const std::string text = "Hallo";
    const std::uint32_t col = 0x20FFFFFFu;
    // Passed by address to several draws in turn, and still compared with its first value
    // afterwards: a draw without DT_CALCRECT must leave it alone.
    Rect r{10, 20, 110, 60};

    m->drawText("Mini", "a", &r, DT_CENTER, col);
    m->drawTextStr("Mini", &text, &r, 0, col);
    m->drawTextAt("Mini", "b", {500, 40}, DT_RIGHT, col);
    m->drawTextStrAt("Mini", &text, {10, 10}, DT_CENTER | DT_VCENTER, col);
    m->drawTextFull("Mini", "c", DT_BOTTOM, col);
    m->drawTextStrFull("Mini", &text, 0, col);
    // The boxes follow the anchoring rules. At (500, 40) with DT_RIGHT the box runs from 0 to 500
    // and from 40 to 40 + 768 = 808. Centred both ways on (10, 10) it runs from 10 - 512 = -502 to
    // 522 and from 10 - 384 = -374 to 394. The draws without a point or rectangle get the whole
    // screen.
    const Calls expected = {
        {"Mini", "a", r, DT_CENTER, col},
        {"Mini", "Hallo", r, 0, col},
        {"Mini", "b", {0, 40, 500, 808}, DT_RIGHT, col},
        {"Mini", "Hallo", {-502, -374, 522, 394}, DT_CENTER | DT_VCENTER, col},
        {"Mini", "c", {0, 0, 1024, 768}, DT_BOTTOM, col},
        {"Mini", "Hallo", {0, 0, 1024, 768}, 0, col},
    };
    // Has to stop the test on a mismatch, because the loop indexes expected by the size of calls.
    ASSERT_EQ(calls.size(), expected.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[i].text, expected[i].text);
        EXPECT_EQ(calls[i].rect, expected[i].rect);
        EXPECT_EQ(calls[i].format, expected[i].format);
        EXPECT_EQ(calls[i].color, expected[i].color);
    }

    // The halo: 30 copies for ten directions and two steps, at the anchored box too.
    calls.clear();
    m->drawTextOutline("Mini", "x", &r, 3.0, 10, 2, DT_CENTER | DT_VCENTER, col);
    EXPECT_EQ(calls.size(), 30u);
    // The first copy is the farthest one straight down, so the rectangle is moved by the radius:
    // 20 + 3 = 23 and 60 + 3 = 63.
    EXPECT_EQ(calls.front().rect, (Rect{10, 23, 110, 63}));
    calls.clear();
    m->drawTextOutlineStrAt("Mini", &text, {500, 40}, 2.0, 1, 0, DT_RIGHT, col);
    ASSERT_EQ(calls.size(), 1u);
    // The point is turned into its box first, {0, 40, 500, 808}, and the halo then moves that box
    // down by 2.
    EXPECT_EQ(calls.front().rect, (Rect{0, 42, 500, 810}));

    // Nothing for a null string, an unknown name or a name in another case.
    calls.clear();
    m->drawTextStr("Mini", nullptr, &r, 0, col);
    m->drawTextStrAt("Mini", nullptr, {0, 0}, 0, col);
    m->drawTextOutlineStr("Mini", nullptr, &r, 3.0, 10, 2, 0, col);
    m->drawText("Maxi", "a", &r, 0, col);
    m->drawText("mini", "a", &r, 0, col);
    m->drawTextOutline("Maxi", "a", &r, 3.0, 10, 2, 0, col);
    EXPECT_TRUE(calls.empty());
}

TEST_F(FontManagerTest, LayoutOnTheFixedMetricFont) {
    startDevice();
    FontManager m;
    Font* f = addFixed(m, "Fixed", 20); // 10 pixels a character, 20 a line
    ASSERT_NE(f, nullptr);
    struct Case {
        const char* name;
        const char* text;
        Rect rect;
        std::uint32_t format;
        Rect measured;
        int height;
    };
    // All results follow from 10 pixels a character and 20 a line. Right-aligned, "abcd" starts at
    // 500 - 40 = 460. With a width of 55, "aa bb" needs 50 and fits, while adding " cc" would need
    // 80, so a second line begins. In the last case "aaaa" leaves 5 of 45 pixels, half of which is
    // cut to 2. The measured box is as wide as the widest line.
    const Case cases[] = {
        {"one line, top left", "abcd", {0, 0, 1024, 768}, 0, {0, 0, 40, 20}, 20},
        {"right", "abcd", {0, 0, 500, 100}, DT_RIGHT, {460, 0, 500, 20}, 20},
        {"centred both ways", "abcd", {0, 0, 100, 100}, DT_CENTER | DT_VCENTER, {30, 40, 70, 60}, 20},
        {"bottom, two lines", "ab\ncdef", {0, 0, 100, 100}, DT_BOTTOM, {0, 60, 40, 100}, 40},
        {"empty lines count", "a\n\nb", {0, 0, 100, 100}, 0, {0, 0, 10, 60}, 60},
        {"word break at blanks", "aa bb cc", {0, 0, 55, 200}, DT_WORDBREAK, {0, 0, 50, 40}, 40},
        {"word break, each line centred",
         "aaaa b",
         {0, 0, 45, 200},
         DT_WORDBREAK | DT_CENTER,
         {2, 0, 42, 40},
         40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // DT_CALCRECT writes the measured box back into the rectangle it is given, so each case
        // works on a copy. The return value is the height of the text.
        Rect r = c.rect;
        EXPECT_EQ(m.drawText(f, c.text, &r, c.format | DT_CALCRECT, 0xFF000000u), c.height);
        EXPECT_EQ(r, c.measured);
    }

    // By name the measured rectangle comes back the same way, and nothing is drawn.
    D3D* d3d = D3D::getInstance();
    Rect r{0, 0, 500, 100};
    // The frame is drawn although only a measurement is asked for, to prove that the flag leaves
    // the back buffer untouched on the way by name too.
    const auto img = drawFrame(d3d, 0xFFFFFFFFu,
                               [&] { m.drawText("Fixed", "abcd", &r, DT_RIGHT | DT_CALCRECT, 0xFF000000u); });
    EXPECT_EQ(r, (Rect{460, 0, 500, 20}));
    EXPECT_EQ(changed(img, 0xFFFFFFFFu), Rect{});
}

TEST_F(FontManagerTest, AnchoredTextEndsOrStartsAtThePointOnTheBackBuffer) {
    D3D* d3d = startDevice();
    FontManager m;
    addFixed(m, "Fixed", 20);
    struct Case {
        const char* name;
        std::uint32_t format;
        Rect ink;
    };
    // Four characters cover 40 by 20 pixels and the ink fills that whole area, so the edges can be
    // compared exactly. Centred on 500 the text runs from 480 to 520. No case sets a vertical
    // flag, so the top stays at y 100.
    const Case cases[] = {
        {"right-aligned at 500", DT_RIGHT, {460, 100, 500, 120}},
        {"from the point", 0, {500, 100, 540, 120}},
        {"centred on the point", DT_CENTER, {480, 100, 520, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto img = drawFrame(d3d, 0xFFFFFFFFu, [&] {
            m.drawTextAt("Fixed", "abcd", {500, 100}, c.format, 0xFF000000u);
        });
        EXPECT_EQ(changed(img, 0xFFFFFFFFu), c.ink);
    }
}

TEST_F(FontManagerTest, RealGlyphsShowDarkOnALightBoxInsideTheirRectangle) {
    D3D* d3d = startDevice();
    auto t = tree(fontNode("Normal", "<Font_Name> \"DejaVu Sans\" </Font_Name><Size> \"32\" </Size>"));
    FontManager m(t.get(), nullptr);
    const platform::Color light = 0xFFF0E8D0u;
    const Rect box{200, 300, 600, 400};
    // Measured first with the same format as the real draw, so that the ink can be checked against
    // the place the layout gave the text and not just against the wide box.
    Rect measured = box;
    m.drawText("Normal", "Farm", &measured, DT_CENTER | DT_VCENTER | DT_CALCRECT, 0xFF000000u);

    // Sprite drawing may leave any transform behind; texts ignore it.
    d3d->getSprite()->getSprite()->setTransform(platform::Matrix::scaling(3.f, 3.f));
    const auto img = drawFrame(d3d, light, [&] {
        Rect r = box;
        m.drawText("Normal", "Farm", &r, DT_CENTER | DT_VCENTER, 0xFF202020u);
    });
    const Rect ink = changed(img, light);
    ASSERT_FALSE(ink.empty());
    EXPECT_GE(ink.left, measured.left);
    EXPECT_LE(ink.right, measured.right);
    EXPECT_GE(ink.top, measured.top);
    EXPECT_LE(ink.bottom, measured.bottom);
    // Visible: some pixels are nearly the text colour, and the ink is about the text's size.
    int dark = 0;
    // The text colour has red 0x20 and the background 0xF0, so a value below 0x60 means a pixel
    // mostly covered by a glyph. Counting them tells solid strokes from a faint smear, which the
    // bounding box alone would accept.
    for (int y = ink.top; y < ink.bottom; ++y)
        for (int x = ink.left; x < ink.right; ++x)
            if (platform::redOf(img.row(y)[x]) < 0x60)
                ++dark;
    EXPECT_GT(dark, 100);
    EXPECT_GT(ink.width(), 40);
    EXPECT_GT(ink.height(), 15);

    // After a device reset the glyph pages are copied again and the text looks the same.
    m.onLostDevice();
    m.onResetDevice();
    const auto again = drawFrame(d3d, light, [&] {
        Rect r = box;
        m.drawText("Normal", "Farm", &r, DT_CENTER | DT_VCENTER, 0xFF202020u);
    });
    // Compared pixel for pixel: drawing from the restored glyph pages may not change a single
    // value.
    EXPECT_EQ(again.pixels, img.pixels);
}

TEST_F(FontManagerTest, KeptHaloLooksLikeItsCopiesDrawnOneByOne) {
    D3D* d3d = startDevice();
    auto t = tree(fontNode("Buttons", "<Font_Name> \"DejaVu Sans\" </Font_Name><Size> \"30\" </Size>"));
    FontManager m(t.get(), nullptr);
    struct Case {
        const char* name;
        platform::Color background;
        platform::Color colour;
        double radius;
        int directions;
        int steps;
    };
    // The colours range from faint to opaque and the backgrounds from dark to white, so that
    // rounding in the blending shows up in either direction. The last case has one copy and
    // therefore no overlap at all.
    const Case cases[] = {
        {"faint dark halo on brown", 0xFF5A3A20u, 0x30000000u, 4.0, 20, 3},
        {"white halo on blue", 0xFF203070u, 0x20FFFFFFu, 5.0, 10, 2},
        {"dense amber halo on white", 0xFFFFFFFFu, 0xC0E08020u, 3.0, 10, 2},
        {"single opaque copy", 0xFF808080u, 0xFF102030u, 2.0, 1, 0},
    };
    const Rect box{100, 200, 500, 280};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drawn the same twice, the halo is combined and kept from the second frame on.
        const auto halo = [&] {
            m.drawTextOutline("Buttons", "Show me how", &box, c.radius, c.directions, c.steps,
                              DT_CENTER | DT_VCENTER, c.colour);
        };
        const auto first = drawFrame(d3d, c.background, halo);
        const auto kept = drawFrame(d3d, c.background, halo);
        const auto copies = drawFrame(d3d, c.background, [&] {
            // Taken by value because drawText wants a pointer to a rectangle it may change.
            for (Rect r : FontManager::haloRects(box, c.radius, c.directions, c.steps))
                m.drawText("Buttons", "Show me how", &r, DT_CENTER | DT_VCENTER, c.colour);
        });
        // Guards the comparisons below, which blank pictures would pass as well.
        ASSERT_FALSE(changed(copies, c.background).empty());
        // The first sight of a halo is drawn copy by copy, so it has to equal the loop exactly.
        // The kept picture may differ a little in colour but not in the area it covers.
        EXPECT_EQ(first.pixels, copies.pixels);
        EXPECT_EQ(changed(kept, c.background), changed(copies, c.background));
        // The copies round once each; the kept picture once in all.
        int worst = 0;
        // Shifts 0, 8 and 16 pick the three colour channels; the top byte, alpha, is left out. The
        // largest difference over the whole picture is what counts.
        for (std::size_t i = 0; i < kept.pixels.size(); ++i)
            for (int shift : {0, 8, 16})
                worst = std::max(worst, std::abs(int((kept.pixels[i] >> shift) & 0xFF) -
                                                 int((copies.pixels[i] >> shift) & 0xFF)));
        EXPECT_LE(worst, 3);
    }
}

TEST_F(FontManagerTest, KeptHaloIsMadeOnceItIsDrawnTheSameTwiceAndAgainOnlyWhenWhatItShowsChanges) {
    D3D* d3d = startDevice();
    auto t = tree(fontNode("Buttons", "<Font_Name> \"DejaVu Sans\" </Font_Name><Size> \"30\" </Size>"));
    FontManager m(t.get(), nullptr);
    m.setDrawObserver([this](const FontManager::DrawCall& c) { calls.push_back(c); });
    const TextHaloCache* halos = m.getHaloCache();
    ASSERT_NE(halos, nullptr);
    const platform::Color brown = 0xFF5A3A20u;
    // Radius, steps and format are the same in every call, so a new combined picture can only come
    // from the text, box, colour or directions passed in.
    const auto haloFrame = [&](const char* text, const Rect& box, platform::Color colour, int directions) {
        return drawFrame(d3d, brown, [&] {
            m.drawTextOutline("Buttons", text, &box, 4.0, directions, 3, DT_CENTER | DT_VCENTER, colour);
        });
    };
    struct Case {
        const char* name;
        const char* text;
        Rect box;
        platform::Color colour;
        int directions;
        bool made; // combined in the second of two frames
    };
    const Rect box{100, 200, 500, 280};
    // The order matters, since each case relies on what the earlier ones left in the cache. Moving
    // the box by a single pixel already makes a different halo. The case with fewer directions
    // uses 5 because everything above ten counts as ten. By the last case five halos have been
    // made, and the first must still be among them.
    const Case cases[] = {
        {"first sight", "Easy", box, 0x30000000u, 20, true},
        {"kept", "Easy", box, 0x30000000u, 20, false},
        {"other colour", "Easy", box, 0x28000000u, 20, true},
        {"other text", "Normal", box, 0x30000000u, 20, true},
        {"moved", "Easy", {101, 200, 501, 280}, 0x30000000u, 20, true},
        {"fewer directions", "Easy", box, 0x30000000u, 5, true},
        {"the first one is still kept", "Easy", box, 0x30000000u, 20, false},
    };
    std::vector<platform::gpu::PixelImage> frames;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read once before both frames, so the difference is 0 after the first and, for a halo not
        // yet kept, 1 after the second.
        const int before = halos->buildCount();
        for (int frame = 0; frame < 2; ++frame) {
            calls.clear();
            const auto img = haloFrame(c.text, c.box, c.colour, c.directions);
            EXPECT_EQ(halos->buildCount() - before, frame == 1 && c.made ? 1 : 0);
            // Every copy is still told to the observer, kept or not.
            EXPECT_EQ(calls.size(), FontManager::haloRects(c.box, 4.0, c.directions, 3).size());
            if (frame == 1)
                frames.push_back(img);
        }
    }
    // Only second frames are collected, so frames[0] shows the halo when it was just made, and
    // frames[1] and the last one show it taken from the cache.
    EXPECT_EQ(frames[1].pixels, frames[0].pixels);
    EXPECT_EQ(frames.back().pixels, frames[0].pixels);

    // A fading colour or a counting text is drawn copy by copy, never combined.
    const int before = halos->buildCount();
    const std::size_t kept = halos->size();
    // Twice as many rounds as the cache has entries, each with another alpha and another text.
    // Halos seen in passing may neither be combined nor push out the kept ones, so both the build
    // count and the size have to stand still.
    for (int i = 0; i < int(TextHaloCache::kMaxEntries) * 2; ++i) {
        haloFrame("Easy", box, platform::Color(0x10 + i) << 24, 20);
        haloFrame(std::to_string(i).c_str(), box, 0x30000000u, 20);
    }
    EXPECT_EQ(halos->buildCount(), before);
    EXPECT_EQ(halos->size(), kept);

    // In a batch that copies instead of blending, the copies overwrite each other: never combined.
    for (int frame = 0; frame < 2; ++frame) {
        // Opened without the blending flag. Two equal frames would be enough to combine this halo
        // in a blending batch.
        ASSERT_TRUE(d3d->getSprite()->begin(0));
        m.drawTextOutline("Buttons", "Copied", &box, 4.0, 20, 3, DT_CENTER | DT_VCENTER, 0x30000000u);
        d3d->getSprite()->end();
    }
    EXPECT_EQ(halos->buildCount(), before);

    // A lost device drops the pictures; the halo made again looks the same.
    m.onLostDevice();
    m.onResetDevice();
    EXPECT_EQ(halos->size(), 0u);
    // The cache starts empty again, so this first frame is drawn copy by copy and the next one
    // makes the picture, leaving exactly one entry.
    haloFrame("Easy", box, 0x30000000u, 20);
    EXPECT_EQ(haloFrame("Easy", box, 0x30000000u, 20).pixels, frames[0].pixels);
    EXPECT_EQ(halos->size(), 1u);
}

// A halo of alpha 0 (a floating text's once it has faded out) shows nothing and its copies are not
// laid out one by one, yet it leaves what drawing them leaves: every copy told to the observer, the
// sprite batch with the texts' transform, and the halo counted as seen (combined, into nothing, when
// it is drawn the same twice in a blending batch), inside a batch that blends, one that copies, and
// none.
TEST_F(FontManagerTest, AHaloOfAlphaZeroDrawsNothingAndLeavesWhatItsCopiesLeave) {
    D3D* d3d = startDevice();
    auto t = tree(fontNode("Buttons", "<Font_Name> \"DejaVu Sans\" </Font_Name><Size> \"30\" </Size>"));
    FontManager m(t.get(), nullptr);
    m.setDrawObserver([this](const FontManager::DrawCall& c) { calls.push_back(c); });
    const TextHaloCache* halos = m.getHaloCache();
    ASSERT_NE(halos, nullptr);
    platform::gpu::SpriteBatch* batch = d3d->getSprite()->getSprite();
    const platform::Color brown = 0xFF5A3A20u;
    // The box lies above the top edge of the back buffer. The halo is counted, reported and
    // combined all the same.
    const Rect box{100, -300, 600, -250};
    // Twenty directions count as ten, each with 3 + 1 copies, so the observer is told 40 times in
    // every frame.
    const std::size_t copies = FontManager::haloRects(box, 4.0, 20, 3).size();
    struct Case {
        const char* name;
        int batch; // -1: none open, else the flags it is opened with
        int made;  // halos combined over two frames
    } cases[] = {
        {"in a blending batch", int(platform::gpu::kSpriteAlphaBlend), 1},
        {"in a copying batch", 0, 0},
        {"outside a batch", -1, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The running number gives each case a text of its own, such as "-10 (0)" and then "-10
        // (1)". Otherwise a halo kept by the first case would hide whether a later one is
        // combined.
        const std::string text = "-10 (" + std::to_string(n++) + ")";
        const int before = halos->buildCount();
        for (int frame = 0; frame < 2; ++frame) {
            calls.clear();
            d3d->getDevice()->colorFill(d3d->getBackBuffer(), nullptr, brown);
            if (c.batch >= 0) {
                ASSERT_TRUE(d3d->getSprite()->begin(std::uint32_t(c.batch)));
            }
            // A transform that differs from the one texts use is set on purpose. Finding the
            // default matrix afterwards proves that the call replaced it even though nothing was
            // visible.
            batch->setTransform(platform::Matrix::translation(7, 9, 0));
            m.drawTextOutline("Buttons", text.c_str(), &box, 4.0, 20, 3, DT_CENTER | DT_VCENTER, 0x00FFFFFFu);
            platform::Matrix left;
            // Read before the batch is closed, so the value is what the halo left behind and not
            // something end() might have set.
            batch->getTransform(left);
            EXPECT_EQ(left, platform::Matrix{});
            if (c.batch >= 0)
                d3d->getSprite()->end();
            EXPECT_EQ(calls.size(), copies);
            platform::gpu::LockedRect locked;
            ASSERT_EQ(d3d->getBackBuffer()->lockRect(locked, nullptr, 0), S_OK);
            EXPECT_TRUE(changed(d3d->getBackBuffer()->image(), brown).empty());
            d3d->getBackBuffer()->unlockRect();
        }
        // Two equal frames make one picture in a blending batch and also with no batch open, but
        // none in a batch that copies.
        EXPECT_EQ(halos->buildCount() - before, c.made);
    }
}

// ---- the sample data -----------------------------------------------------------------------------

TEST_F(FontManagerTest, SampleFontFileDefinesEveryNameTheScreensUse) {
    startDevice();
    // Read straight from the source tree and used without an archive, so no font file is installed
    // here. Every name must still get a device font.
    auto t = Node::loadFile(std::string(DW_SOURCE_DIR) + "/data/files/Fonts/fonts.fnt");
    ASSERT_NE(t, nullptr);
    FontManager m(t.get(), nullptr);
    for (const char* name : {"Buttons", "Dialog", "Header", "Hilfe", "Ingame", "Ingame_Buttons",
                             "Ingame_riesig", "MainMenu", "Map", "Mini", "Normal", "Shop", "Tutorial"}) {
        const Font* f = m.getFont(name);
        ASSERT_NE(f, nullptr) << name;
        EXPECT_NE(f->getDeviceFont(), nullptr) << name;
    }
    // The list above holds 13 names, so this also fails when the sample file gains a font that the
    // list does not mention.
    EXPECT_EQ(m.getFonts().size(), 13u);
}

TEST_F(FontManagerTest, DeviceWrapperInstallsTheSampleFontsFromTheArchive) {
    const std::string gob = std::string(DW_DATA_DIR) + "/Dunewick.gob";
    // The archive is built by a separate step, so its absence stops the test with a hint instead
    // of a puzzling failure further down.
    ASSERT_TRUE(std::ifstream(gob).good()) << "run make data first";
    // Has to happen before startDevice(), because the device's font manager takes its font files
    // from this archive.
    std::filesystem::copy_file(gob, work.file("Dunewick.gob"));
    D3D* d3d = startDevice();
    FontManager* m = d3d->getFontManager();
    ASSERT_NE(m, nullptr);
    ASSERT_FALSE(m->getFontFiles().empty());
    for (const auto& f : m->getFontFiles())
        EXPECT_NE(f->getHandle(), 0u) << f->getName();
    const Font* normal = m->getFont("Normal");
    ASSERT_NE(normal, nullptr);
    ASSERT_NE(normal->getDeviceFont(), nullptr);
    // Proves that the glyphs come from a font installed out of the archive's bytes and not from
    // one the system happens to have under the same name.
    EXPECT_TRUE(normal->getDeviceFont()->face().fromMemory);
}

} // namespace
