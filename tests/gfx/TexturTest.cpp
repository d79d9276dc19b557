// Textures and texture parts: power-of-two padding, search paths and the cache, part lists with
// shared and cut-out parts, parts by rectangle and from a node.
#include "GfxTestSupport.h"

#include "core/Node.h"
#include "core/SearchPath.h"
#include "gfx/Animation.h"
#include "gfx/D3DCanvas.h"
#include "gfx/PictureCache.h"
#include "gfx/ResetObjekt.h"
#include "gfx/Textur.h"
#include "platform/backend/headless/HeadlessGpu.h"

#include <algorithm>
#include <functional>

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
    Textur* part(const char* partName, TexturenManager* from = nullptr) {
        const std::string list = "parts.prt";
        const std::string name = partName;
        const SearchPath paths("Sheets");
        const TexturRequest r(&list, &paths, &name, nullptr);
        return (from ? from : manager)->getTextur(&r, true);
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

// Every owner keeps its own manager and Textur objects; the decoded picture underneath is one.
TEST_F(TexturTest, APictureIsDecodedOnceForEveryManagerAndFreedWithItsLastUser) {
    const std::string name = "sheet.png";
    const SearchPath paths("Sheets");
    const TexturRequest request(&name, &paths, nullptr, nullptr);
    const PictureCache::Figures before = pictureCache().figures();
    auto first = std::make_unique<TexturenManager>();
    auto second = std::make_unique<TexturenManager>();
    Textur* a = first->getTextur(&request, true);
    Textur* b = second->getTextur(&request, true);
    // A request not kept by its manager: the caller owns it.
    TexturenManager keepsNothing;
    std::unique_ptr<Textur> own(keepsNothing.getTextur(&request, false));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->getTexture(), b->getTexture());
    EXPECT_EQ(own->getTexture(), a->getTexture());
    EXPECT_EQ(pixelAt(b->getTexture(), 200, 100), sheetColour(200, 100));
    const PictureCache::Figures after = pictureCache().figures();
    EXPECT_EQ(after.decoded - before.decoded, 1);
    EXPECT_EQ(after.shared - before.shared, 2);
    // Every load is still reported as the program reports it.
    const std::string d3dLog = log("D3D_Log.txt");
    std::size_t lines = 0;
    for (std::size_t at = d3dLog.find("Textur geladen:  sheets\\sheet.png"); at != std::string::npos;
         at = d3dLog.find("Textur geladen:  sheets\\sheet.png", at + 1))
        ++lines;
    EXPECT_EQ(lines, 3u);

    platform::gpu::WeakTexture picture = a->getTexture()->weak();
    first.reset();
    own.reset();
    EXPECT_EQ(pixelAt(b->getTexture(), 10, 20), sheetColour(10, 20));
    second.reset();
    EXPECT_TRUE(picture.expired());
    EXPECT_EQ(pictureCache().figures().live, before.live);

    // Gone with its last user, it is read again by the next.
    TexturenManager third;
    ASSERT_NE(third.getTextur(&request, true), nullptr);
    EXPECT_EQ(pictureCache().figures().decoded - before.decoded, 2);
}

// A released picture frees its texture once no other Textur shares it and is read again, with the
// same pixels and sizes, when its texture is next asked for; parts cut out before keep theirs.
TEST_F(TexturTest, AReleasedPictureGivesItsMemoryBackAndIsReadAgainWhenAskedFor) {
    const std::string name = "sheet.png";
    const SearchPath paths("Sheets");
    const TexturRequest request(&name, &paths, nullptr, nullptr);
    Textur* cut = part("cut");
    ASSERT_NE(cut, nullptr);
    Textur* sheet = manager->getTextur(&request, true);
    ASSERT_NE(sheet, nullptr);
    const int width = sheet->getWidth(), height = sheet->getHeight();
    const Rect rect = sheet->getRect();

    // Shared with a second manager's Textur: releasing one leaves the picture to the other.
    auto other = std::make_unique<TexturenManager>();
    Textur* shared = other->getTextur(&request, true);
    platform::gpu::WeakTexture picture = shared->getTexture()->weak();
    sheet->releasePicture();
    EXPECT_TRUE(sheet->isPictureReleased());
    EXPECT_FALSE(picture.expired());
    other.reset();
    EXPECT_TRUE(picture.expired()) << "the released Textur no longer holds the picture";

    // Still kept, found and valid while released; the cut-out part keeps its own pixels, and
    // asking for it again does not read the sheet.
    EXPECT_TRUE(sheet->isValid());
    EXPECT_EQ(manager->getTextur(&request, true), sheet);
    EXPECT_EQ(part("cut"), cut);
    EXPECT_EQ(pixelAt(cut->getTexture(), 0, 0), sheetColour(50, 10));
    EXPECT_TRUE(sheet->isPictureReleased());

    const int decoded = pictureCache().figures().decoded;
    ASSERT_NE(sheet->getTexture(), nullptr);
    EXPECT_FALSE(sheet->isPictureReleased());
    EXPECT_EQ(pictureCache().figures().decoded, decoded + 1);
    EXPECT_EQ(pixelAt(sheet->getTexture(), 200, 100), sheetColour(200, 100));
    EXPECT_EQ(sheet->getWidth(), width);
    EXPECT_EQ(sheet->getHeight(), height);
    EXPECT_EQ(sheet->getRect(), rect);
    EXPECT_EQ(sheet->alphaAt(10, 20), 0xFF);

    // A cut-out part is not released: its pixels are its own, made from no file.
    cut->releasePicture();
    EXPECT_FALSE(cut->isPictureReleased());
}

// A screen that is not shown for a while lets its pictures go (a sheet with the parts that show
// it, from a part list and by rectangle): the memory goes back, the sheet is read once again
// when one of them is drawn next, and what is drawn is the same, pixel for pixel.
TEST_F(TexturTest, ASheetAndThePartsShowingItLetGoTogetherAndDrawTheSameAfter) {
    const std::string name = "sheet.png";
    const SearchPath paths("Sheets");
    const TexturRequest request(&name, &paths, nullptr, nullptr);
    auto screen = std::make_unique<TexturenManager>();
    Textur* shared = part("shared", screen.get());
    Textur* cut = part("cut", screen.get());
    Textur* sheet = screen->getTextur(&request, true);
    ASSERT_NE(shared, nullptr);
    ASSERT_NE(cut, nullptr);
    ASSERT_NE(sheet, nullptr);
    Textur* byRect = screen->CreateTexturePart(sheet, {100, 40, 180, 90});
    ASSERT_NE(byRect, nullptr);
    installDeviceServices();
    Canvas* canvas = activeCanvas();
    ASSERT_NE(canvas, nullptr);
    // Scaled, so that the filtering reads the texels around each part as well.
    auto drawn = [&] {
        canvas->beginFrame(0xFF000000u);
        canvas->drawSprite(shared, nullptr, {1.5f, 1.25f}, {3.f, 5.f}, 0xFFFFFFFFu);
        canvas->drawSprite(byRect, nullptr, {0.75f, 2.f}, {120.5f, 7.f}, 0xFFFFFFFFu);
        canvas->drawSprite(cut, nullptr, {1.f, 1.f}, {10.f, 150.f}, 0xFFFFFFFFu);
        canvas->endFrame();
        return platform::gpu::headlessGpu().lastFrame.pixels;
    };
    const std::vector<std::uint32_t> before = drawn();
    ASSERT_NE(std::count(before.begin(), before.end(), 0xFF000000u), std::ptrdiff_t(before.size()))
        << "the parts are drawn";

    struct Case {
        const char* what;
        std::function<void()> release;
    };
    const Case cases[] = {
        {"by one of its pictures", [&] { screen->releasePicturesOf(shared); }},
        {"the whole manager", [&] { screen->releasePictures(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::gpu::WeakTexture picture = sheet->getTexture()->weak();
        c.release();
        EXPECT_TRUE(sheet->isPictureReleased());
        EXPECT_TRUE(shared->isPictureReleased());
        EXPECT_TRUE(byRect->isPictureReleased());
        EXPECT_FALSE(cut->isPictureReleased());
        // The device's record of the last frame keeps nothing alive either: the frame is drawn
        // once more without the sheet.
        canvas->beginFrame(0xFF000000u);
        canvas->endFrame();
        EXPECT_TRUE(picture.expired()) << "the sheet's memory went back";
        EXPECT_EQ(shared->getRect(), (Rect{10, 20, 74, 52}));
        EXPECT_EQ(byRect->getWidth(), 80);

        const int decoded = pictureCache().figures().decoded;
        EXPECT_EQ(drawn(), before);
        EXPECT_EQ(pictureCache().figures().decoded, decoded + 1) << "one reading for the sheet and its parts";
        EXPECT_FALSE(shared->isPictureReleased());
        EXPECT_FALSE(byRect->isPictureReleased());
        EXPECT_EQ(shared->getTexture(), byRect->getTexture());
        EXPECT_EQ(sheet->getTexture(), shared->getTexture());
    }
    uninstallDeviceServices();
}

// A picture released and then changed on disk to another size is not used: nothing is drawn
// with sizes that no longer fit.
TEST_F(TexturTest, AReleasedPictureThatChangedItsSizeOnDiskIsNotUsed) {
    const std::string name = "wide.png";
    const SearchPath paths("Bilder");
    const TexturRequest request(&name, &paths, nullptr, nullptr);
    Textur* wide = manager->getTextur(&request, true);
    ASSERT_NE(wide, nullptr);
    wide->releasePicture();
    writePng(work.file("Bilder/wide.png"), 600, 200, [](int, int) { return 0xFF112233u; });
    EXPECT_EQ(wide->getTexture(), nullptr);
    EXPECT_NE(log("Textures_Log.txt").find("changed its size on disk"), std::string::npos);
}

// Animation stores of several owners, each frame list with the sheet as a Textur of its own.
TEST_F(TexturTest, FrameListsOfEveryStoreDrawFromOneDecodedSheet) {
    installDeviceServices();
    const auto root =
        Node::parse("<>\n \t</>\n<ANI>\n"
                    "<ANIMATION_FRAMES><NAME>\"walk\"</NAME><ANIMATIONFILE>"
                    "<SEARCHPATH>\"Sheets\"</SEARCHPATH><TEXTUR_FILE>\"sheet.png\"</TEXTUR_FILE>"
                    "<FIRST_FRAME>\"0\" \"0\" \"64\" \"64\"</FIRST_FRAME><ANZAHL>\"4\" \"2\"</ANZAHL>"
                    "</ANIMATIONFILE></ANIMATION_FRAMES>\n"
                    "<ANIMATION_FRAMES><NAME>\"stand\"</NAME><ANIMATIONFILE>"
                    "<SEARCHPATH>\"Sheets\"</SEARCHPATH><TEXTUR_FILE>\"SHEET.PNG\"</TEXTUR_FILE>"
                    "<FIRST_FRAME>\"192\" \"64\" \"256\" \"128\"</FIRST_FRAME>"
                    "</ANIMATIONFILE></ANIMATION_FRAMES>\n</ANI>\n");
    ASSERT_NE(root, nullptr);
    const int decoded = pictureCache().figures().decoded;
    auto level = std::make_unique<AnimationManager>();
    auto screen = std::make_unique<AnimationManager>();
    level->load(root.get(), nullptr);
    screen->load(root.get(), nullptr);
    const AnimationFrames* walk = level->findFrames("walk");
    const AnimationFrames* stand = screen->findFrames("stand");
    ASSERT_NE(walk, nullptr);
    ASSERT_NE(stand, nullptr);
    ASSERT_EQ(walk->getFrameCount(), 8);
    ASSERT_NE(walk->getSheet(0), stand->getSheet(0)) << "every list keeps a Textur of its own";
    EXPECT_EQ(walk->getSheet(0)->getTexture(), stand->getSheet(0)->getTexture());
    EXPECT_EQ(pictureCache().figures().decoded - decoded, 1) << "four lists, one picture";
    const AnimFrame* last = walk->getFrame(7);
    EXPECT_EQ(last->rect, (Rect{192, 64, 256, 128}));
    EXPECT_EQ(pixelAt(last->texture->getTexture(), last->rect.left, last->rect.top), sheetColour(192, 64));

    // One store going leaves the other's frames drawing.
    level.reset();
    EXPECT_EQ(pixelAt(stand->getSheet(0)->getTexture(), 200, 70), sheetColour(200, 70));
    screen.reset();
    uninstallDeviceServices();
}

// Parts cut out of a sheet get pixels of their own; a sheet shared with another owner still
// gives them its pixels, and they outlive the other owner's sheet.
TEST_F(TexturTest, ACutOutOfASharedSheetHasItsOwnCopy) {
    auto other = std::make_unique<TexturenManager>();
    const std::string name = "sheet.png";
    const SearchPath paths("Sheets");
    const TexturRequest request(&name, &paths, nullptr, nullptr);
    Textur* otherSheet = other->getTextur(&request, true);
    ASSERT_NE(otherSheet, nullptr);
    Textur* cut = part("cut");
    Textur* shared = part("shared");
    ASSERT_NE(cut, nullptr);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->getTexture(), otherSheet->getTexture());
    EXPECT_NE(cut->getTexture(), otherSheet->getTexture());
    EXPECT_EQ(pixelAt(cut->getTexture(), 99, 59), sheetColour(149, 69));
    EXPECT_EQ(pixelAt(shared->getTexture(), 0, 0), sheetColour(0, 0));
    // Drawing reads the part's own rectangle of the sheet.
    EXPECT_EQ(shared->getRect(), (Rect{10, 20, 74, 52}));
    other.reset();
    EXPECT_EQ(pixelAt(cut->getTexture(), 0, 0), sheetColour(50, 10));
    EXPECT_EQ(pixelAt(shared->getTexture(), 73, 51), sheetColour(73, 51));
}

// An owner that lets go of its pictures before a reset and loads them again after it, beside one
// that keeps them throughout.
class ReloadingOwner final : public ResetObjekt {
public:
    explicit ReloadingOwner(const TexturRequest& r) : request(r) { onReset(); }
    void onLostDevice() override { textures.reset(); }
    void onReset() override {
        textures = std::make_unique<TexturenManager>();
        picture = textures->getTextur(&request, true);
    }
    TexturRequest request;
    std::unique_ptr<TexturenManager> textures;
    Textur* picture = nullptr;
};

TEST_F(TexturTest, ADeviceResetKeepsEveryUsersPictureAndFreesItOnce) {
    const std::string name = "sheet.png";
    const SearchPath paths("Sheets");
    const TexturRequest request(&name, &paths, nullptr, nullptr);
    auto keeper = std::make_unique<TexturenManager>();
    Textur* kept = keeper->getTextur(&request, true);
    ASSERT_NE(kept, nullptr);
    Textur* cut = part("cut", keeper.get());
    ASSERT_NE(cut, nullptr);
    ReloadingOwner owner(request);
    d3d->addResetObjekt(&owner);
    ASSERT_NE(owner.picture, nullptr);
    platform::gpu::Texture* texture = kept->getTexture();
    EXPECT_EQ(owner.picture->getTexture(), texture);
    const std::uint32_t users = texture->refCount();
    const int decoded = pictureCache().figures().decoded;

    ASSERT_EQ(d3d->resetDevice(), S_OK);
    ASSERT_EQ(d3d->resetDevice(), S_OK);
    EXPECT_EQ(kept->getTexture(), texture);
    EXPECT_EQ(owner.picture->getTexture(), texture) << "the reloaded owner finds the kept picture";
    EXPECT_EQ(texture->refCount(), users);
    EXPECT_EQ(pictureCache().figures().decoded, decoded);
    EXPECT_EQ(pixelAt(texture, 255, 127), sheetColour(255, 127));
    EXPECT_EQ(pixelAt(cut->getTexture(), 1, 1), sheetColour(51, 11));

    d3d->removeResetObjekt(&owner);
    platform::gpu::WeakTexture picture = texture->weak();
    owner.textures.reset();
    EXPECT_EQ(texture->refCount(), users - 1);
    keeper.reset();
    EXPECT_TRUE(picture.expired());
}

// Parts of one name in a part list: each request makes the parts its entries name and the last
// of them in file order is the result, each with its own area of the sheet. A sheet or a part
// without "NAME_ID" has the empty name.
struct NamedPartCase {
    const char* label;
    const char* entries; // the part list's "TEXTUR" entries
    const char* partName;
    bool found;
    Rect rect;            // the part's rectangle
    std::uint32_t corner; // the pixel at its top left corner
};

void PrintTo(const NamedPartCase& c, std::ostream* os) {
    *os << c.label;
}

class TexturNamedPartTest : public TexturTest, public ::testing::WithParamInterface<NamedPartCase> {};

TEST_P(TexturNamedPartTest, TheLastPartOfANameWinsAndAMissingNameIsEmpty) {
    const NamedPartCase& c = GetParam();
    writePng(work.file("Sheets/other.png"), 64, 64, [](int, int) { return 0xFF445566u; });
    testsupport::writeFile(work.file("Sheets/names.prt"),
                           std::string("<>\r\n \t</>\r\n<PRT>\r\n") + c.entries + "\r\n</PRT>\r\n");
    const std::string list = "names.prt";
    const std::string name = c.partName;
    const SearchPath paths("Sheets");
    const TexturRequest request(&list, &paths, &name, nullptr);
    for (int round = 0; round < 2; ++round) { // asked again, the list is read again
        Textur* t = manager->getTextur(&request, true);
        ASSERT_EQ(t != nullptr, c.found) << "round " << round;
        if (!t)
            continue;
        EXPECT_EQ(t->getRect(), c.rect) << "round " << round;
        EXPECT_EQ(pixelAt(t->getTexture(), t->getRect().left, t->getRect().top), c.corner)
            << "round " << round;
        EXPECT_EQ(t->getPartName(), name);
    }
}

#define SHEET_ENTRY(id, parts)                                                                               \
    "<TEXTUR><SEARCHPATH> \"Sheets\" </SEARCHPATH><TEXTURNAME> \"sheet.png\" </TEXTURNAME>" id parts         \
    "</TEXTUR>\r\n"

INSTANTIATE_TEST_SUITE_P(
    Names, TexturNamedPartTest,
    ::testing::Values(
        NamedPartCase{"two cut-out parts of one name and size: the last",
                      SHEET_ENTRY("",
                                  "<TEX_PART><NAME_ID> \"twin\" </NAME_ID><PART_RECT> \"0\" \"0\" \"16\" "
                                  "\"16\" </PART_RECT><CUT_OUT> \"1\" </CUT_OUT></TEX_PART>"
                                  "<TEX_PART><NAME_ID> \"twin\" </NAME_ID><PART_RECT> \"32\" \"8\" \"48\" "
                                  "\"24\" </PART_RECT><CUT_OUT> \"1\" </CUT_OUT></TEX_PART>"),
                      "twin", true, Rect{0, 0, 16, 16}, sheetColour(32, 8)},
        NamedPartCase{"two shared parts of one name: the last",
                      SHEET_ENTRY("",
                                  "<TEX_PART><NAME_ID> \"pair\" </NAME_ID><PART_RECT> \"0\" \"0\" \"16\" "
                                  "\"16\" </PART_RECT></TEX_PART>"
                                  "<TEX_PART><NAME_ID> \"pair\" </NAME_ID><PART_RECT> \"64\" \"0\" \"80\" "
                                  "\"16\" </PART_RECT></TEX_PART>"),
                      "pair", true, Rect{64, 0, 80, 16}, sheetColour(64, 0)},
        NamedPartCase{"parts of one name in two entries: the one of the later entry",
                      SHEET_ENTRY("", "<TEX_PART><NAME_ID> \"twice\" </NAME_ID><PART_RECT> \"0\" \"0\" \"8\" "
                                      "\"8\" </PART_RECT><CUT_OUT> \"1\" </CUT_OUT></TEX_PART>")
                          SHEET_ENTRY("", "<TEX_PART><NAME_ID> \"twice\" </NAME_ID><PART_RECT> \"8\" \"0\" "
                                          "\"16\" \"8\" </PART_RECT><CUT_OUT> \"1\" </CUT_OUT></TEX_PART>"),
                      "twice", true, Rect{0, 0, 8, 8}, sheetColour(8, 0)},
        NamedPartCase{"a sheet without NAME_ID stands for the empty name",
                      "<TEXTUR><SEARCHPATH> \"Sheets\" </SEARCHPATH><TEXTURNAME> \"other.png\" </TEXTURNAME>"
                      "</TEXTUR>",
                      "", true, Rect{0, 0, 64, 64}, 0xFF445566u},
        NamedPartCase{
            "a part without NAME_ID has the empty name",
            SHEET_ENTRY("<NAME_ID> \"whole\" </NAME_ID>",
                        "<TEX_PART><PART_RECT> \"100\" \"0\" \"110\" \"10\" </PART_RECT></TEX_PART>"),
            "", true, Rect{100, 0, 110, 10}, sheetColour(100, 0)},
        NamedPartCase{"a name no entry carries", SHEET_ENTRY("", ""), "nobody", false, Rect{}, 0u}));

#undef SHEET_ENTRY

} // namespace
