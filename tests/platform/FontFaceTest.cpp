// Finding faces: fonts installed from memory, the system's faces, substitution and synthesis.
#include "platform/gpu/font/DeviceFont.h"
#include "platform/gpu/font/FontRegistry.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace platform;
using namespace platform::gpu;

namespace {

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kDejaVuBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

std::vector<std::uint8_t> fileBytes(const std::string& path) {
    const std::string s = testsupport::readFile(path);
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

FontResourceHandle install(FontRegistry& registry, const std::string& path, std::uint32_t* count = nullptr) {
    // The caller's buffer dies right here: the registry must have copied it.
    std::vector<std::uint8_t> bytes = fileBytes(path);
    return registry.installFromMemory(bytes.data(), bytes.size(), count);
}

// The creation check is EXPECT rather than ASSERT because ASSERT returns without a value and
// cannot stand in a function that returns one. A failed creation therefore still comes back to the
// caller, and callers assert the pointer before they use it.
std::unique_ptr<DeviceFont> makeFont(FontRegistry& registry, const std::string& face,
                                     std::uint32_t weight = 400, bool italic = false,
                                     std::int32_t height = 20) {
    FontParams params;
    params.height = height;
    params.weight = weight;
    params.italic = italic;
    params.faceName = face;
    std::unique_ptr<DeviceFont> font;
    EXPECT_EQ(DeviceFont::create(registry, params, font), S_OK) << face;
    return font;
}

// With DT_CALCRECT and a null sink, drawText only measures and writes the extent back into r.
// Since r starts empty and no word break is asked for, the width comes from the text alone. A
// count of -1 takes the text up to its zero byte.
std::int32_t textWidth(DeviceFont& font, const char* text) {
    Rect r{0, 0, 0, 0};
    font.drawText(nullptr, text, -1, &r, DT_CALCRECT, 0xFF000000);
    return r.width();
}

TEST(FontFaceTest, InstalledFileNamesItsFamily) {
    FontRegistry registry;
    std::uint32_t count = 99;
    const FontResourceHandle handle = install(registry, kDejaVu, &count);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(registry.familiesOf(handle), std::vector<std::string>{"DejaVu Sans"});
}

TEST(FontFaceTest, InstalledFontWinsOverSystemFaces) {
    FontRegistry registry;
    // Taken before the install, this font proves that the name resolves to a face that is not from
    // memory, so fromMemory turning true later can only come from the install.
    auto before = makeFont(registry, "DejaVu Sans");
    ASSERT_TRUE(before);
    EXPECT_FALSE(before->face().fromMemory);

    ASSERT_NE(install(registry, kDejaVu), 0u);
    auto after = makeFont(registry, "dejavu SANS"); // family names match without regard to case
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->face().fromMemory);
    EXPECT_EQ(after->face().family, "DejaVu Sans");
    // The face reads the registry's copy: glyphs render although the caller's buffer is gone.
    EXPECT_GT(textWidth(*after, "Hello"), 0);
}

TEST(FontFaceTest, RemovedFontIsNoLongerFoundButFontsMadeFromItKeepWorking) {
    FontRegistry registry;
    const FontResourceHandle handle = install(registry, kDejaVu);
    ASSERT_NE(handle, 0u);
    auto made = makeFont(registry, "DejaVu Sans");
    // Without this check the rest could pass on a system face, and the removal would prove
    // nothing.
    ASSERT_TRUE(made && made->face().fromMemory);

    EXPECT_TRUE(registry.remove(handle));
    // A handle is good for one removal: the second attempt and the handle 0, which installing
    // returns on failure, both give false, and familiesOf answers a removed handle with an empty
    // list.
    EXPECT_FALSE(registry.remove(handle));
    EXPECT_FALSE(registry.remove(0));
    EXPECT_TRUE(registry.familiesOf(handle).empty());

    auto later = makeFont(registry, "DejaVu Sans");
    ASSERT_TRUE(later);
    EXPECT_FALSE(later->face().fromMemory);
    // New glyphs of the earlier font still render from the bytes it holds.
    EXPECT_GT(textWidth(*made, "\xC4nderung"), 0); // Änderung
}

TEST(FontFaceTest, UnknownOrCommonFamiliesAreSubstituted) {
    struct Case {
        const char* requested;
        const char* expectedFamily; // null: any face will do
    };
    // fonts-liberation2 provides the metric-compatible stand-ins.
    const Case cases[] = {
        {"Arial", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
        {"No Such Family 4711", nullptr},
        {"", nullptr},
    };
    FontRegistry registry;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        auto font = makeFont(registry, c.requested);
        ASSERT_TRUE(font);
        // found is true for a substitute as well, so it tells that some face was obtained, not
        // that the requested family exists; face().family shows what was really taken.
        EXPECT_TRUE(font->face().found);
        EXPECT_FALSE(font->face().family.empty());
        EXPECT_EQ(font->description().faceName, c.requested) << "the description keeps the requested face";
        if (c.expectedFamily != nullptr) {
            EXPECT_EQ(font->face().family, c.expectedFamily);
        }
        EXPECT_GT(textWidth(*font, "Text"), 0);
    }
}

TEST(FontFaceTest, BoldAndItalicSynthesisedOnlyWhenTheFaceLacksThem) {
    FontRegistry registry;
    ASSERT_NE(install(registry, kDejaVu), 0u);
    auto regular = makeFont(registry, "DejaVu Sans");
    // Only the regular file is installed at this point, so weight 900 must be met by emboldening
    // that face, even though a bold file also lies at kDejaVuBold among the system's fonts.
    auto bold = makeFont(registry, "DejaVu Sans", 900);
    auto italic = makeFont(registry, "DejaVu Sans", 400, true);
    ASSERT_TRUE(regular && bold && italic);
    EXPECT_FALSE(regular->synthesizesBold());
    EXPECT_TRUE(bold->synthesizesBold());
    EXPECT_TRUE(italic->synthesizesItalic());
    EXPECT_FALSE(italic->synthesizesBold());
    EXPECT_GT(textWidth(*bold, "mmmm"), textWidth(*regular, "mmmm")) << "emboldened glyphs advance further";

    // Once the bold file is installed too, it is chosen instead of synthesising.
    ASSERT_NE(install(registry, kDejaVuBold), 0u);
    auto realBold = makeFont(registry, "DejaVu Sans", 700);
    ASSERT_TRUE(realBold);
    EXPECT_TRUE(realBold->face().fromMemory);
    EXPECT_EQ(realBold->face().style, "Bold");
    EXPECT_FALSE(realBold->synthesizesBold());
    // A weight below 600 still takes the regular face.
    auto medium = makeFont(registry, "DejaVu Sans", 500);
    ASSERT_TRUE(medium);
    EXPECT_EQ(medium->face().style, "Book");
}

TEST(FontFaceTest, DataThatIsNoFontIsRefused) {
    const std::vector<std::uint8_t> dejavu = fileBytes(kDejaVu);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // The last case keeps the 12-byte header and cuts off everything after it, so the header
    // announces tables whose directory entries are absent. A check of the leading bytes alone
    // would accept it.
    const Case cases[] = {
        {"empty", {}},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'f', 'o', 'n', 't'}},
        {"a font's first 12 bytes", std::vector<std::uint8_t>(dejavu.begin(), dejavu.begin() + 12)},
    };
    FontRegistry registry;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting at 7 shows that a refused install writes 0 into the count instead of leaving it
        // alone.
        std::uint32_t count = 7;
        EXPECT_EQ(registry.installFromMemory(c.bytes.data(), c.bytes.size(), &count), 0u);
        EXPECT_EQ(count, 0u);
    }
    std::uint32_t count = 7;
    EXPECT_EQ(registry.installFromMemory(nullptr, 100, &count), 0u);
    EXPECT_EQ(count, 0u);
}

TEST(FontFaceTest, PositiveHeightIsTheCellAndLineHeight) {
    FontRegistry registry;
    for (const char* face : {"Arial", "DejaVu Sans"}) {
        for (std::int32_t h : {12, 20, 26, 29}) {
            SCOPED_TRACE(std::string(face) + " " + std::to_string(h));
            auto font = makeFont(registry, face, 400, false, h);
            ASSERT_TRUE(font);
            EXPECT_EQ(font->metrics().height, h);
            EXPECT_EQ(font->metrics().ascent + font->metrics().descent, h);
            Rect r{0, 0, 400, 0};
            // The rectangle starts with height 0 and no word break is set, so only the newline
            // splits the text. The return value is the text height: at h = 12 two lines give 24.
            EXPECT_EQ(font->drawText(nullptr, "Zeile\nZeile", -1, &r, DT_CALCRECT, 0xFF000000), 2 * h);
        }
    }
    // A negative height is the em size; the cell of these faces is larger than their em.
    auto em = makeFont(registry, "DejaVu Sans", 400, false, -20);
    ASSERT_TRUE(em);
    EXPECT_GT(em->metrics().height, 20);
}

TEST(FontFaceTest, AverageWidthScalesGlyphsHorizontally) {
    FontRegistry registry;
    std::int32_t previous = 0;
    for (std::uint32_t width : {5u, 10u, 20u}) {
        SCOPED_TRACE(width);
        FontParams params;
        params.height = 20;
        params.width = width;
        params.faceName = "Arial";
        std::unique_ptr<DeviceFont> font;
        ASSERT_EQ(DeviceFont::create(registry, params, font), S_OK);
        // The height has to stay at 20 for each width, as only the horizontal scale may change;
        // the average width may miss the request by one pixel of rounding.
        EXPECT_EQ(font->metrics().height, 20);
        EXPECT_NEAR(font->metrics().averageWidth, std::int32_t(width), 1);
        const std::int32_t w = textWidth(*font, "Breite Buchstaben");
        EXPECT_GT(w, previous);
        previous = w;
    }
}

/// DejaVu Sans with its Windows cell (OS/2 usWinAscent, usWinDescent) shrunk to `cellUnits`: the
/// glyphs then come out many times the requested height, as in a damaged file.
std::vector<std::uint8_t> fontWithTinyCell(std::uint16_t cellUnits) {
    std::vector<std::uint8_t> f = fileBytes(kDejaVu);
    auto be16 = [&](std::size_t at) { return std::uint32_t(f[at] << 8 | f[at + 1]); };
    auto be32 = [&](std::size_t at) { return be16(at) << 16 | be16(at + 2); };
    const std::uint32_t tables = be16(4);
    for (std::uint32_t i = 0; i < tables; ++i) {
        // The table directory follows the 12-byte header with 16 bytes per entry, so entry 3
        // starts at 12 + 48 = 60. The tag fills its first four bytes without a terminating zero,
        // hence memcmp, and the table's offset from the start of the file stands at byte 8.
        const std::size_t entry = 12 + 16 * std::size_t(i);
        if (std::memcmp(&f[entry], "OS/2", 4) != 0)
            continue;
        const std::size_t os2 = be32(entry + 8);
        // The high byte goes first: 7 is written as 0, 7. With the descent set to 0 the whole cell
        // is cellUnits tall. The table's checksum in the directory is not updated, and the test
        // below still expects the file to install.
        f[os2 + 74] = std::uint8_t(cellUnits >> 8); // usWinAscent
        f[os2 + 75] = std::uint8_t(cellUnits);
        f[os2 + 76] = 0; // usWinDescent
        f[os2 + 77] = 0;
        return f;
    }
    ADD_FAILURE() << "no OS/2 table";
    return f;
}

TEST(FontFaceTest, GlyphsOfADamagedFaceCostBoundedMemory) {
    struct Case {
        const char* name;
        std::uint16_t cellUnits; // 0: the face as shipped
        bool drawsGlyphs;
    };
    // Seven units make "A" about 5000 pixels tall at 24 pixels, one unit about 36000.
    for (const Case c : {Case{"as shipped", 0, true}, Case{"glyphs of 5000 px", 7, false},
                         Case{"glyphs of 36000 px", 1, false}}) {
        SCOPED_TRACE(c.name);
        // A registry per case keeps the three variants apart: they share one family name, so an
        // earlier install could otherwise be picked.
        FontRegistry registry;
        std::vector<std::uint8_t> bytes = c.cellUnits ? fontWithTinyCell(c.cellUnits) : fileBytes(kDejaVu);
        ASSERT_NE(registry.installFromMemory(bytes.data(), bytes.size(), nullptr), 0u);
        // The positive height maps the cell onto 24 pixels, so one font unit becomes 24 / 7, about
        // 3.4 pixels, in the second case and 24 pixels in the third.
        auto font = makeFont(registry, "DejaVu Sans", 400, false, 24);
        ASSERT_TRUE(font);
        std::vector<std::uint32_t> pixels(64 * 64, 0xFFFFFFFF);
        PixelBufferSink sink(pixels.data(), 64, 64, 64);
        Rect r{0, 0, 64, 64};
        font->drawText(&sink, "AgW", -1, &r, DT_NOCLIP, 0xFF000000);
        for (std::size_t i = 0; i < font->atlas().pageCount(); ++i) {
            EXPECT_LE(font->atlas().page(i).width(), GlyphAtlas::kMaxPageSize);
            EXPECT_LE(font->atlas().page(i).height(), GlyphAtlas::kMaxPageSize);
        }
        // Glyphs that are too large get no page at all. The loop above runs zero times for them,
        // so this line is what checks those cases.
        EXPECT_EQ(font->atlas().pageCount() > 0, c.drawsGlyphs);
    }
}

} // namespace
