// Textures and texture parts: power-of-two padding, search paths and the cache, part lists with
// shared and cut-out parts, parts by rectangle and from a node.
#include "GfxTestSupport.h"

#include "core/Node.h"
#include "core/SearchPath.h"
#include "gfx/Textur.h"

namespace {

using namespace gfxtest;
using platform::Rect;

std::uint32_t pixelAt(platform::gpu::Texture* t, int x, int y) {
    return t->levelImage(0).row(y)[x];
}

// A 256 x 128 sheet whose pixel value names its position.
std::uint32_t sheetColour(int x, int y) {
    return 0xFF000000u | std::uint32_t(x) << 8 | std::uint32_t(y);
}

class TexturTest : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        writePng(work.file("Bilder/wide.png"), 300, 200, [](int, int) { return 0xFF112233u; });
        writePng(work.file("Sheets/sheet.png"), 256, 128, sheetColour);
        testsupport::writeFile(work.file("Sheets/parts.prt"),
                               "<>\r\n \t</>\r\n<PRT>\r\n"
                               "<TEXTUR>\r\n<SEARCHPATH> \"Sheets\" </SEARCHPATH>\r\n"
                               "<TEXTURNAME> \"sheet.png\" </TEXTURNAME>\r\n"
                               "<TEX_PART><NAME_ID> \"shared\" </NAME_ID>"
                               "<PART_RECT> \"10\" \"20\" \"74\" \"52\" </PART_RECT></TEX_PART>\r\n"
                               "<TEX_PART><NAME_ID> \"cut\" </NAME_ID>"
                               "<PART_RECT> \"50\" \"10\" \"150\" \"70\" </PART_RECT>"
                               "<CUT_OUT> \"1\" </CUT_OUT></TEX_PART>\r\n"
                               "<TEX_PART><NAME_ID> \"overhang\" </NAME_ID>"
                               "<PART_RECT> \"200\" \"100\" \"300\" \"160\" </PART_RECT>"
                               "<CUT_OUT> \"1\" </CUT_OUT></TEX_PART>\r\n"
                               "<TEX_PART><NAME_ID> \"outside\" </NAME_ID>"
                               "<PART_RECT> \"300\" \"0\" \"340\" \"40\" </PART_RECT>"
                               "<CUT_OUT> \"1\" </CUT_OUT></TEX_PART>\r\n"
                               "</TEXTUR>\r\n</PRT>\r\n");
        d3d = startDevice({}, false);
        manager = d3d->getTexturenManager();
    }
    Textur* part(const char* partName) {
        const std::string list = "parts.prt";
        const std::string name = partName;
        const SearchPath paths("Sheets");
        const TexturRequest r(&list, &paths, &name, nullptr);
        return manager->getTextur(&r, true);
    }
    D3D* d3d = nullptr;
    TexturenManager* manager = nullptr;
};

TEST_F(TexturTest, ImagesArePaddedToPowersOfTwoAndFoundAlongTheSearchPaths) {
    const std::string name = "\\wide.png";
    SearchPath paths("Leer");
    paths.add("Bilder");
    paths.add("Bilder");
    const TexturRequest request(&name, &paths, nullptr, nullptr);
    Textur* t = manager->getTextur(&request, true);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getRect(), (Rect{0, 0, 512, 256}));
    EXPECT_EQ(t->getDirectory(), "Bilder");
    EXPECT_EQ(pixelAt(t->getTexture(), 299, 199), 0xFF112233u);
    EXPECT_EQ(pixelAt(t->getTexture(), 300, 0), 0u);
    EXPECT_EQ(pixelAt(t->getTexture(), 0, 200), 0u);

    // Cached by name and directory: the same paths find it, paths without its folder load a copy.
    EXPECT_EQ(manager->getTextur(&request, true), t);
    const SearchPath other("bilder");
    const TexturRequest elsewhere(&name, &other, nullptr, nullptr);
    Textur* copy = manager->getTextur(&elsewhere, true);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, t);
    const std::string d3dLog = log("D3D_Log.txt");
    EXPECT_NE(d3dLog.find("Textur NICHT geladen:  leer\\wide.png"), std::string::npos);
    EXPECT_NE(d3dLog.find("Textur geladen:  bilder\\wide.png"), std::string::npos);

    const std::string missing = "fehlt.png";
    const TexturRequest gone(&missing, nullptr, nullptr, nullptr);
    EXPECT_EQ(manager->getTextur(&gone, true), nullptr);
    EXPECT_NE(log("Textures_Log.txt").find(" Textur invalid:fehlt.png"), std::string::npos);
}

TEST_F(TexturTest, PartsShareOrCopyTheSheetAndCutOutsAreClippedToIt) {
    struct Case {
        const char* name;
        bool made;
        Rect rect;
        bool ownTexture;
        int textureWidth, textureHeight;
        int probeX, probeY, sheetX, sheetY;
    };
    const Case cases[] = {
        {"shared", true, {10, 20, 74, 52}, false, 256, 128, 10, 20, 10, 20},
        {"cut", true, {0, 0, 100, 60}, true, 128, 64, 99, 59, 149, 69},
        {"overhang", true, {0, 0, 56, 28}, true, 64, 32, 55, 27, 255, 127},
        {"outside", false, {}, false, 0, 0, 0, 0, 0, 0},
        {"unknown", false, {}, false, 0, 0, 0, 0, 0, 0},
    };
    Textur* sheet = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Textur* t = part(c.name);
        ASSERT_EQ(t != nullptr, c.made);
        if (!t)
            continue;
        sheet = manager->getList().front().get();
        EXPECT_EQ(t->getRect(), c.rect);
        EXPECT_EQ(t->getTexture() != sheet->getTexture(), c.ownTexture);
        EXPECT_EQ(t->getTexture()->width(), c.textureWidth);
        EXPECT_EQ(t->getTexture()->height(), c.textureHeight);
        EXPECT_EQ(pixelAt(t->getTexture(), c.probeX, c.probeY), sheetColour(c.sheetX, c.sheetY));
    }
    const std::string texLog = log("Textures_Log.txt");
    EXPECT_NE(texLog.find("create Texturpart fehlgeschlagen:parts.prt"), std::string::npos);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->getParts().size(), 3u);

    // Asked again, the parts are the ones made before.
    EXPECT_EQ(part("cut"), sheet->getParts()[1].get());
    EXPECT_EQ(sheet->getParts().size(), 3u);
}

TEST_F(TexturTest, PartsByRectangleAndFromANode) {
    auto node = std::make_unique<Node>("BILD");
    auto file = std::make_unique<Node>("FILE");
    file->addValue(std::make_unique<NodeValue>("Sheets\\sheet.png"));
    node->addChild(std::move(file));

    // Without "SIZE" the part shows the whole image.
    Textur* whole = manager->getTexturFromNode(node.get());
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->getRect(), (Rect{0, 0, 256, 128}));

    auto size = std::make_unique<Node>("SIZE");
    for (int v : {8, 16, 40, 48})
        size->addValue(std::make_unique<NodeValue>(v));
    node->addChild(std::move(size));
    Textur* sized = manager->getTexturFromNode(node.get());
    ASSERT_NE(sized, nullptr);
    EXPECT_EQ(sized->getRect(), (Rect{8, 16, 40, 48}));
    EXPECT_EQ(sized->getTexture(), whole->getTexture());

    EXPECT_EQ(manager->getTexturFromNode(nullptr), nullptr);
    auto broken = std::make_unique<Node>("BILD");
    auto missing = std::make_unique<Node>("FILE");
    missing->addValue(std::make_unique<NodeValue>("gibtsnicht.png"));
    broken->addChild(std::move(missing));
    EXPECT_EQ(manager->getTexturFromNode(broken.get()), nullptr);
    const std::string texLog = log("Textures_Log.txt");
    EXPECT_NE(texLog.find("Kann keine Textur von leerer Node erstellen!"), std::string::npos);
    EXPECT_NE(texLog.find("Kann keine Textur von leerer Textur erstellen!"), std::string::npos);
    EXPECT_EQ(manager->CreateTexturePart(nullptr, {0, 0, 1, 1}), nullptr);
}

// Rectangles from the data at the int limits ("SIZE" of a picture, "PART_RECT" of a part list):
// the part keeps what lies on its sheet, shared or cut out, and the clip is logged.
TEST_F(TexturTest, RectanglesBeyondTheSheetAreClippedToItWithALogLine) {
    struct Case {
        Rect wanted;
        bool cutOut;
        Rect rect;
        int width, height;
        bool logged;
    };
    const int kMax = 2147483647;
    const int kMin = -kMax - 1;
    const Case cases[] = {
        {{-1, 0, kMax, 768}, false, {0, 0, 256, 128}, 256, 128, true},
        {{0, 0, kMax, kMax}, false, {0, 0, 256, 128}, 256, 128, true},
        {{kMin, kMin, kMax, kMax}, true, {0, 0, 256, 128}, 256, 128, true},
        {{kMax, kMax, kMin, kMin}, false, {256, 128, 0, 0}, -256, -128, true},
        {{100000000, 0, 100000010, 10}, true, {}, 0, 0, true}, // nothing left: no texture
        {{10, 20, 74, 52}, false, {10, 20, 74, 52}, 64, 32, false},
    };
    const std::string name = "Sheets\\sheet.png";
    const TexturRequest whole(&name, nullptr, nullptr, nullptr);
    Textur* source = manager->getTextur(&whole, true);
    ASSERT_NE(source, nullptr);
    for (const Case& c : cases) {
        const std::string wanted = std::to_string(c.wanted.left) + " " + std::to_string(c.wanted.top) + " " +
                                   std::to_string(c.wanted.right) + " " + std::to_string(c.wanted.bottom);
        SCOPED_TRACE(wanted);
        TexPartDesc desc;
        desc.name = &name;
        desc.cutOut = c.cutOut;
        desc.sheet = source->getTexture();
        desc.rect = &c.wanted;
        Textur part;
        part.cutPart(&desc);
        EXPECT_EQ(part.getRect(), c.rect);
        EXPECT_EQ(part.getWidth(), c.width);
        EXPECT_EQ(part.getHeight(), c.height);
        const std::string line =
            "Textur::cutPart   rectangle " + wanted + " of " + name + " clipped to the sheet";
        EXPECT_EQ(log("Textures_Log.txt").find(line) != std::string::npos, c.logged);
    }
}

TEST_F(TexturTest, MasksFollowTheAlpha) {
    writePng(work.file("maske.png"), 8, 8, [](int x, int) { return x < 4 ? 0x80FF0000u : 0x00000000u; });
    const std::string name = "maske.png";
    const TexturRequest request(&name, nullptr, nullptr, nullptr);
    Textur* t = manager->getTextur(&request, true);
    ASSERT_NE(t, nullptr);
    t->createMask();
    t->createListenMaske(0x40);
    ASSERT_NE(t->getMask(), nullptr);
    ASSERT_NE(t->getListMask(), nullptr);
    ASSERT_NE(t->getEdgeMask(), nullptr);
    EXPECT_EQ(pixelAt(t->getMask(), 3, 3), 0xFFFFFFFFu);
    EXPECT_EQ(pixelAt(t->getMask(), 4, 3), 0u);
    EXPECT_EQ(pixelAt(t->getListMask(), 0, 0), 0x80FFFFFFu);
    // 8 c minus the eight neighbours at distances 1 and 2 (outside the image they count 0), low
    // 8 bits: one column from the silhouette's right edge, on it, and one column past it.
    struct Case {
        int x;
        std::uint32_t alpha;
    };
    for (const Case c : {Case{2, 255u}, Case{3, 254u}, Case{5, 1u}, Case{7, 0u}})
        EXPECT_EQ(pixelAt(t->getEdgeMask(), c.x, 3) >> 24, c.alpha) << c.x;
}

} // namespace
