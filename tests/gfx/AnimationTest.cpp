/*
 * Checks sprite animation in three layers: how an animation's position moves with time, how frame
 * lists are built from parsed nodes, and how the store loads, shares and copies both. Nodes are
 * parsed from strings in memory and images are replaced by counted tokens, so no picture files are
 * needed. An animation plays positions in its order list, and each order entry is an index into a
 * frame list, which it refers to by pointer. The token counter and the request log are shared by
 * the tests of the process, so a test that reads the log clears it first.
 */
#include "gfx/Animation.h"
#include "core/Node.h"
#include "core/SearchPath.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// ---- images that are only names ----------------------------------------------------------------

int liveImages = 0;

/// Hands out distinct tokens for image names; each token is 64 x 32 pixels. Counts live tokens.
class TokenImages final : public AnimationImages {
public:
    // The request is logged before the outcome is decided, so failed loads show up too. The entry
    // joins the first search path and the file name with a bar, as in "Misc|a.png".
    TexturPtr load(const std::string& file, const SearchPath& paths, GobArchive*) override {
        requests.push_back(paths.get(0) + "|" + file);
        if (file == "missing.png")
            return TexturPtr(nullptr, [](Textur*) {});
        ++liveImages;
        // The one-byte allocation serves only as a unique address and must never be used as a real
        // texture. The deleter casts it back to the type it was allocated with and lowers the live
        // count, which is how a test sees that an image was released.
        return TexturPtr(reinterpret_cast<Textur*>(new char[1]), [](Textur* t) {
            --liveImages;
            delete[] reinterpret_cast<char*>(t);
        });
    }
    platform::Rect rectOf(const Textur*) const override { return {0, 0, 64, 32}; }
    // The log is static so that a test can read it without holding the image source, which the
    // store tests hand over to the manager.
    std::vector<std::string>& requests = sharedRequests;
    static std::vector<std::string> sharedRequests;
};
std::vector<std::string> TokenImages::sharedRequests;

// Wraps the body in the header and root element that the parser is given here. The check is an
// EXPECT because an ASSERT cannot be used in a function that returns a value.
std::unique_ptr<Node> tree(const std::string& body) {
    std::unique_ptr<Node> root = Node::parse("<>\n \t</>\n<ROOT>\n" + body + "\n</ROOT>\n");
    EXPECT_TRUE(root);
    return root;
}

// The rectangles come out in list order, so comparing them also checks the sorting.
std::vector<platform::Rect> rects(const AnimationFrames& f) {
    std::vector<platform::Rect> out;
    for (int i = 0; i < f.getFrameCount(); ++i)
        out.push_back(f.getFrame(i)->rect);
    return out;
}

std::vector<int> keys(const AnimationFrames& f) {
    std::vector<int> out;
    for (int i = 0; i < f.getFrameCount(); ++i)
        out.push_back(f.getFrame(i)->key);
    return out;
}

// ---- play types ---------------------------------------------------------------------------------

struct PlayCase {
    // One play-through: the setup comes first, then the time steps passed to update() in turn,
    // then the state expected after the last of them. Speed is in frames per second, and n is the
    // length of the order, not of the frame list.
    const char* what;
    int type;
    int n;
    double speed;
    double wait;
    std::vector<double> steps;
    double frame;
    bool finished, backward, waiting;
    double speedAfter;
    int currentOrderIndex; // -1: no current frame
};

TEST(AnimationPlay, SixPlayTypesAtTheirBoundaries) {
    // In the loop case 0.25 s at 20 frames per second gives 5, past the end at 4, and the result
    // is 0 rather than 1. The exact-landing cases use 16 and 0.0625 because each step is then
    // exactly 1 in binary, so four steps give precisely 4. In the timer cases a wait of 0.1
    // reaches 0 after one step and still holds; only the next step takes it below 0 and turns the
    // direction.
    const PlayCase cases[] = {
        {"loop past the end drops the overshoot", 0, 4, 20, 0, {0.25}, 0, true, false, false, 20, 0},
        {"landing exactly on N is not past it",
         0,
         4,
         16,
         0,
         {0.0625, 0.0625, 0.0625, 0.0625},
         4,
         false,
         false,
         false,
         16,
         3},
        {"the next update wraps",
         0,
         4,
         16,
         0,
         {0.0625, 0.0625, 0.0625, 0.0625, 0.0625},
         0,
         true,
         false,
         false,
         16,
         0},
        {"forward-backward turns at the end", 1, 4, 10, 0, {0.5}, 3, false, true, false, 10, 3},
        {"forward-backward turns forward at 0 and plays on",
         1,
         4,
         10,
         0,
         {0.5, 0.4},
         0,
         false,
         false,
         false,
         10,
         0},
        {"clamp ends on frame 0 and stops", 2, 4, 10, 0, {0.5, 0.5}, 0, true, false, false, 0, 0},
        {"fw-bw-stop stops at frame 0", 3, 4, 10, 0, {0.5, 0.2, 0.2}, 0, true, false, false, 0, 0},
        {"timer holds the last frame", 4, 4, 10, 0.2, {0.5, 0.1}, 3, false, false, true, 10, 3},
        {"timer: a wait equal to the step lasts two updates",
         4,
         4,
         10,
         0.1,
         {0.5, 0.1},
         3,
         false,
         false,
         true,
         10,
         3},
        {"timer turns when the wait falls below 0",
         4,
         4,
         10,
         0.1,
         {0.5, 0.1, 0.1},
         3,
         false,
         true,
         false,
         10,
         3},
        {"timer runs back and stops", 4, 4, 10, 0.1, {0.5, 0.1, 0.1, 0.4}, 0, true, false, false, 0, 0},
        {"timer with the default wait turns at once",
         4,
         4,
         10,
         0.0,
         {0.5, 0.01},
         3,
         false,
         true,
         false,
         10,
         3},
        {"once ends on the last frame", 5, 4, 10, 0, {0.5}, 3, true, false, false, 0, 3},
        {"speed 0 stands still", 0, 4, 0, 0, {1.0}, 0, false, false, false, 0, 0},
        {"a negative speed stays at frame 0", 0, 4, -5, 0, {1.0}, 0, false, false, false, -5, 0},
        {"an empty order has no frame", 0, 0, 10, 0, {0.5}, 0, true, false, false, 10, -1},
    };
    // All cases share this list of four frames. An animation only points to it, so it has to
    // outlive them.
    AnimationFrames list;
    for (int i = 0; i < 4; ++i)
        list.insertFrame({nullptr, {i, 0, i + 1, 1}, i});
    for (const PlayCase& c : cases) {
        SCOPED_TRACE(c.what);
        Animation a;
        a.frames = &list;
        // The order is the identity, so the expected order index can also be used as the frame
        // index below.
        for (int i = 0; i < c.n; ++i)
            a.order.push_back(i);
        a.type = c.type;
        a.speed = c.speed;
        a.waitTime = c.wait;
        for (double dt : c.steps)
            a.update(dt);
        EXPECT_DOUBLE_EQ(a.frame, c.frame);
        EXPECT_EQ(a.finished, c.finished);
        EXPECT_EQ(a.backward, c.backward);
        EXPECT_EQ(a.waiting, c.waiting);
        EXPECT_DOUBLE_EQ(a.speed, c.speedAfter);
        // The position may equal the length of the order, as in the case that lands on 4. The
        // lookup then has to give the last entry, index 3, instead of reading past the end.
        const AnimFrame* f = a.getCurrentFrame();
        if (c.currentOrderIndex < 0)
            EXPECT_EQ(f, nullptr);
        else
            EXPECT_EQ(f, list.getFrame(c.currentOrderIndex));
        // Only the case that lands exactly on the end meets this condition. Inverting mirrors the
        // index within the order, so 3 becomes 4 - 1 - 3 = 0.
        if (c.type == 0 && c.n == 4 && c.frame == 4) {
            a.invert = true;
            EXPECT_EQ(a.getCurrentFrame(), list.getFrame(0)) << "inverted: order index 0";
        }
    }
}

TEST(AnimationPlay, FramesPlayedStopsGrowingOnceStoppedAndSetFrameRewinds) {
    AnimationFrames list;
    list.insertFrame({});
    list.insertFrame({});
    Animation a;
    a.frames = &list;
    a.order = {0, 1};
    a.type = playType::kOnce;
    a.maxFrames = 2;
    a.speed = 10;
    a.update(0.15); // frame 1.5
    EXPECT_FALSE(a.isPlayedOut());
    // This step would reach 2.5, beyond the two entries, so play stops. The step that stops is not
    // added to framesPlayed, which stays at 1.5.
    a.update(0.1); // past the end: stops
    EXPECT_DOUBLE_EQ(a.framesPlayed, 1.5);
    // Stopping has set the speed to 0, so further time adds nothing.
    a.update(1.0);
    EXPECT_DOUBLE_EQ(a.framesPlayed, 1.5);
    a.backward = true;
    // A negative position is clamped to 0. The call also resets the direction and the played
    // count, but not the finished flag or the speed, so playing a stopped animation again takes a
    // new speed as well.
    a.setFrame(-3);
    EXPECT_DOUBLE_EQ(a.frame, 0.0);
    EXPECT_FALSE(a.backward);
    EXPECT_DOUBLE_EQ(a.framesPlayed, 0.0);
    EXPECT_TRUE(a.finished) << "finished is the owner's to clear";
    EXPECT_DOUBLE_EQ(a.speed, 0.0);
}

// ---- frame lists --------------------------------------------------------------------------------

TEST(AnimationFramesBuild, GridsCellOrdersAndMixedEntries) {
    struct Case {
        const char* what;
        std::string body;
        std::vector<int> keys;
        std::vector<platform::Rect> rects;
    };
    // FIRST_FRAME is the rectangle of cell 0, and the other cells are shifted by its width and
    // height. A cell's number is row * columns + column, and its key is that number plus OFFSET.
    // In the 2 x 2 grid, cell 3 is column 1 of row 1, hence 10 10 20 20. Cells repeated in an
    // order are kept twice, and the oversized grid would need 10,000,000,000 cells, more than a
    // 32-bit count can hold.
    const Case cases[] = {
        {"a grid of 4 x 2 with a base key",
         "<ANIMATIONFILE><FIRST_FRAME>\"0\" \"0\" \"32\" \"32\"</FIRST_FRAME><ANZAHL>\"4\" \"2\"</ANZAHL>"
         "<OFFSET>\"10\"</OFFSET></ANIMATIONFILE>",
         {10, 11, 12, 13, 14, 15, 16, 17},
         {{0, 0, 32, 32},
          {32, 0, 64, 32},
          {64, 0, 96, 32},
          {96, 0, 128, 32},
          {0, 32, 32, 64},
          {32, 32, 64, 64},
          {64, 32, 96, 64},
          {96, 32, 128, 64}}},
        {"cells named in an order sort by cell number",
         "<ANIMATIONFILE><FIRST_FRAME>\"0\" \"0\" \"10\" \"10\"</FIRST_FRAME><ANZAHL>\"2\" \"2\"</ANZAHL>"
         "<REIHENFOLGE>\"3\" \"1\" \"3\"</REIHENFOLGE></ANIMATIONFILE>",
         {1, 3, 3},
         {{10, 0, 20, 10}, {10, 10, 20, 20}, {10, 10, 20, 20}}},
        {"a cell order with no columns gives nothing",
         "<ANIMATIONFILE><ANZAHL>\"0\" \"3\"</ANZAHL><REIHENFOLGE>\"1\" \"2\"</REIHENFOLGE></ANIMATIONFILE>",
         {},
         {}},
        {"a frame entry sorts among grid cells by its key",
         "<FRAME><TEX_RECT>\"1\" \"2\" \"3\" \"4\"</TEX_RECT><OFFSET>\"3\"</OFFSET></FRAME>"
         "<ANIMATIONFILE><FIRST_FRAME>\"0\" \"0\" \"5\" \"5\"</FIRST_FRAME><ANZAHL>\"2\" \"1\"</ANZAHL>"
         "</ANIMATIONFILE>",
         {0, 1, 3},
         {{0, 0, 5, 5}, {5, 0, 10, 5}, {1, 2, 3, 4}}},
        {"equal keys keep their file order",
         "<FRAME><TEX_RECT>\"1\" \"1\" \"1\" \"1\"</TEX_RECT></FRAME>"
         "<FRAME><TEX_RECT>\"2\" \"2\" \"2\" \"2\"</TEX_RECT></FRAME>",
         {0, 0},
         {{1, 1, 1, 1}, {2, 2, 2, 2}}},
        {"a grid too large for memory gives nothing",
         "<ANIMATIONFILE><ANZAHL>\"100000\" \"100000\"</ANZAHL></ANIMATIONFILE>",
         {},
         {}},
    };
    TokenImages images;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto root = tree("<ANIMATION_FRAMES><NAME>\"f\"</NAME>" + c.body + "</ANIMATION_FRAMES>");
        AnimationFrames list(root->getChild(0, "ANIMATION_FRAMES"), nullptr, &images);
        EXPECT_EQ(list.getName(), "f");
        EXPECT_EQ(keys(list), c.keys);
        EXPECT_EQ(rects(list), c.rects);
    }
}

TEST(AnimationFramesBuild, ImagesDefaultTheRectanglesAndAreReleasedWithTheList) {
    // The log is static and still holds the requests of earlier tests.
    TokenImages::sharedRequests.clear();
    TokenImages images;
    auto root =
        tree("<ANIMATION_FRAMES>"
             "<FRAME>\"Misc\" <TEXTUR_FILE>\"a.png\"</TEXTUR_FILE></FRAME>"
             "<ANIMATIONFILE><SEARCHPATH>\"Misc\"</SEARCHPATH><TEXTUR_FILE>\"sheet.png\"</TEXTUR_FILE>"
             "<ANZAHL>\"2\" \"1\"</ANZAHL></ANIMATIONFILE>"
             "<ANIMATIONFILE><FIRST_FRAME>\"0\" \"32\" \"10\" \"42\"</FIRST_FRAME><OFFSET>\"5\"</OFFSET>"
             "</ANIMATIONFILE>"
             "<ANIMATIONFILE><TEXTUR_FILE>\"missing.png\"</TEXTUR_FILE><OFFSET>\"9\"</OFFSET>"
             "</ANIMATIONFILE>"
             "<ANIMATIONFILE><FIRST_FRAME>\"0\" \"0\" \"8\" \"8\"</FIRST_FRAME><OFFSET>\"10\"</OFFSET>"
             "</ANIMATIONFILE>"
             "</ANIMATION_FRAMES>");
    {
        // The list lives in an inner block so that its destruction can be observed by the count
        // after it.
        AnimationFrames list(root->getChild(0, "ANIMATION_FRAMES"), nullptr, &images);
        // Only entries that name a file cause a request; the second and the last grid name none
        // and use the sheet kept before them.
        EXPECT_EQ(TokenImages::sharedRequests,
                  (std::vector<std::string>{"Misc|a.png", "Misc|sheet.png", "|missing.png"}));
        EXPECT_EQ(liveImages, 2);
        // One single frame, two cells of the first sheet and one cell for each of the other three
        // grids. Their keys are 0, 0, 1, 5, 9 and 10, so file order and key order agree here.
        ASSERT_EQ(list.getFrameCount(), 6);
        EXPECT_EQ(list.getSheetCount(), 2) << "a frame's image is no sheet; a failed sheet is";
        EXPECT_EQ(list.getFrame(0)->rect, (platform::Rect{0, 0, 64, 32})) << "the image's own rectangle";
        EXPECT_NE(list.getFrame(0)->texture, list.getSheet(0));
        // With no FIRST_FRAME the cell takes the whole 64 x 32 image, so the second cell starts at
        // 64, where the image ends; it is not clipped.
        EXPECT_EQ(list.getFrame(2)->rect, (platform::Rect{64, 0, 128, 32}));
        EXPECT_EQ(list.getFrame(3)->texture, list.getSheet(0)) << "no sheet of its own: the last one kept";
        EXPECT_EQ(list.getFrame(3)->rect, (platform::Rect{0, 32, 10, 42}));
        EXPECT_EQ(list.getSheet(1), nullptr);
        EXPECT_EQ(list.getFrame(4)->texture, nullptr) << "a sheet that failed to load gives no image";
        EXPECT_EQ(list.getFrame(4)->rect, (platform::Rect{0, 0, 0, 0})) << "nor a rectangle";
        EXPECT_EQ(list.getFrame(5)->texture, nullptr) << "the sheet kept last is the one that failed";
        EXPECT_EQ(list.getFrame(5)->rect, (platform::Rect{0, 0, 8, 8}));

        AnimationFrames copy(list);
        EXPECT_EQ(copy.getFrame(2), list.getFrame(2)) << "a copy shares the records";
    }
    // Both the list and its copy are gone now. The images they shared must be released once the
    // last of them is destroyed.
    EXPECT_EQ(liveImages, 0);
}

// The fraction is scaled by the last index, not the count: 0.6 * 4 = 2.4 gives frame 2, while
// scaling by 5 would give 3. So 1.0 still hits the last frame, and fractions outside 0 to 1 give
// null, as does an empty list.
TEST(AnimationFramesBuild, GetFrameAtMapsAFraction) {
    AnimationFrames list;
    EXPECT_EQ(list.getFrameAt(0.5), nullptr);
    for (int i = 0; i < 5; ++i)
        list.insertFrame({nullptr, {}, i});
    EXPECT_EQ(list.getFrameAt(0.0)->key, 0);
    EXPECT_EQ(list.getFrameAt(0.6)->key, 2);
    EXPECT_EQ(list.getFrameAt(1.0)->key, 4);
    EXPECT_EQ(list.getFrameAt(1.5), nullptr);
    EXPECT_EQ(list.getFrameAt(-0.5), nullptr);
}

// ---- animations from files and the store --------------------------------------------------------

const char* const kFile =
    "<ANIMATION_FRAMES><NAME>\"three\"</NAME>"
    "<ANIMATIONFILE><FIRST_FRAME>\"0\" \"0\" \"8\" \"8\"</FIRST_FRAME>"
    "<ANZAHL>\"3\" \"1\"</ANZAHL></ANIMATIONFILE></ANIMATION_FRAMES>"
    "<ANIMATION><NAME>\"shuffled\"</NAME><ANIMATION_FRAME_NAME>\"three\"</ANIMATION_FRAME_NAME>"
    "<FRAMES>\"2\" \"0\" \"1\"</FRAMES><SPEED>\"10\"</SPEED><PLAY_TYP>\"ONCE\"</PLAY_TYP>"
    "<OFFSET>\"1.5\" \"-2\"</OFFSET><STARTFRAME>\"1\"</STARTFRAME></ANIMATION>"
    "<ANIMATION><NAME>\"plain\"</NAME><ANIMATION_FRAME_NAME>\"three\"</ANIMATION_FRAME_NAME>"
    "<PLAY_TYP>\"once\"</PLAY_TYP><MAXFRAMES>\"7\"</MAXFRAMES></ANIMATION>"
    "<ANIMATION><NAME>\"lost\"</NAME><ANIMATION_FRAME_NAME>\"none\"</ANIMATION_FRAME_NAME>"
    "</ANIMATION>"
    "<ANIMATION><NAME>\"inline\"</NAME><ANIMATION_FRAME><NAME>\"three\"</NAME>"
    "<FRAME><TEX_RECT>\"9\" \"9\" \"9\" \"9\"</TEX_RECT></FRAME></ANIMATION_FRAME></ANIMATION>"
    "<ANIMATION><NAME>\"own\"</NAME><ANIMATION_FRAME><NAME>\"solo\"</NAME>"
    "<FRAME><TEX_RECT>\"7\" \"7\" \"7\" \"7\"</TEX_RECT></FRAME></ANIMATION_FRAME></ANIMATION>"
    "<ANIMATION><NAME>\"plain\"</NAME><SPEED>\"99\"</SPEED></ANIMATION>";

TEST(AnimationStore, LoadsFramesOrdersAndKeys) {
    AnimationManager store(std::make_unique<TokenImages>());
    auto root = tree(kFile);
    store.load(root.get(), nullptr);

    Animation* shuffled = store.findAnimation("shuffled");
    ASSERT_TRUE(shuffled);
    AnimationFrames* three = store.findFrames("three");
    EXPECT_EQ(shuffled->frames, three);
    EXPECT_EQ(shuffled->order, (std::vector<int>{2, 0, 1}));
    EXPECT_EQ(shuffled->type, playType::kOnce);
    // The file gives no MAXFRAMES for this one, so the limit is the length of its order.
    EXPECT_EQ(shuffled->maxFrames, 3);
    EXPECT_FLOAT_EQ(shuffled->offsetX, 1.5f);
    EXPECT_FLOAT_EQ(shuffled->offsetY, -2.f);
    // The start frame is a position in the order: position 1 holds index 0, so the first frame of
    // the list is expected.
    EXPECT_EQ(shuffled->getStartFrame(), three->getFrame(0));
    std::vector<int> played;
    for (int i = 0; i < 3; ++i) {
        // The cells are 8 pixels wide, so the left edge divided by 8 is the cell's number. At
        // speed 10 each update of 0.1 s moves on by one entry, and play begins at position 0
        // despite the start frame of 1.
        played.push_back(shuffled->getCurrentFrame()->rect.left / 8);
        shuffled->update(0.1);
    }
    EXPECT_EQ(played, (std::vector<int>{2, 0, 1})) << "the third, the first, the second frame";

    Animation* plain = store.findAnimation("plain");
    EXPECT_EQ(plain->type, playType::kLoop) << "play types match case-sensitively";
    EXPECT_EQ(plain->maxFrames, 7);
    // 25 is the speed of an animation whose entry gives none; the repeated entry with 99 must not
    // overwrite it.
    EXPECT_DOUBLE_EQ(plain->speed, 25.0) << "the second entry of a stored name is dropped";

    Animation* lost = store.findAnimation("lost");
    // A frame list name that cannot be found does not reject the animation. It is stored without
    // frames, so callers must be ready for a null current frame.
    EXPECT_EQ(lost->frames, nullptr);
    EXPECT_TRUE(lost->order.empty());
    EXPECT_EQ(lost->getCurrentFrame(), nullptr);

    EXPECT_EQ(store.findAnimation("inline")->frames, three)
        << "an inline list of a taken name plays the stored one";
    ASSERT_TRUE(store.hasFrames("solo"));
    EXPECT_EQ(store.findAnimation("own")->frames, store.findFrames("solo")) << "the store holds inline lists";
    // Only "three" and "solo" count; the inline list under the taken name is not added.
    EXPECT_EQ(store.getFramesCount(), 2);
}

TEST(AnimationStore, CopiesAreTheCallersAndLeaveTheStoredOneIntact) {
    AnimationManager store(std::make_unique<TokenImages>());
    auto root = tree(kFile);
    store.load(root.get(), nullptr);
    // findAnimation() gives a pointer to the animation the store owns, while getAnimation() below
    // gives a separate one owned by the caller.
    Animation* stored = store.findAnimation("own");
    {
        std::unique_ptr<Animation> copy = store.getAnimation("own");
        ASSERT_TRUE(copy);
        EXPECT_NE(copy.get(), stored);
        EXPECT_EQ(copy->frames, stored->frames);
        // The play position belongs to each copy and only the frames are shared, so several users
        // can play one animation independently.
        copy->update(1.0);
        EXPECT_DOUBLE_EQ(stored->framesPlayed, 0.0);
    }
    // Checked after the copy is destroyed: the copy must not take the shared frame list with it.
    ASSERT_TRUE(stored->getCurrentFrame());
    EXPECT_EQ(stored->getCurrentFrame()->rect.left, 7);
    EXPECT_EQ(store.getAnimation("nothing"), nullptr);
}

// If unnamed lists went into the store by name, the second would count as a duplicate of the first
// and "b" would show the rectangle of "a".
TEST(AnimationStore, UnnamedInlineListsStayWithTheirAnimation) {
    AnimationManager store(std::make_unique<TokenImages>());
    auto root = tree(
        "<ANIMATION><NAME>\"a\"</NAME><ANIMATION_FRAME><FRAME><TEX_RECT>\"1\" \"0\" \"0\" \"0\"</TEX_RECT>"
        "</FRAME></ANIMATION_FRAME></ANIMATION>"
        "<ANIMATION><NAME>\"b\"</NAME><ANIMATION_FRAME><FRAME><TEX_RECT>\"2\" \"0\" \"0\" \"0\"</TEX_RECT>"
        "</FRAME></ANIMATION_FRAME></ANIMATION>");
    store.load(root.get(), nullptr);
    EXPECT_EQ(store.findAnimation("a")->getCurrentFrame()->rect.left, 1);
    EXPECT_EQ(store.findAnimation("b")->getCurrentFrame()->rect.left, 2);
    std::unique_ptr<Animation> copy = store.getAnimation("b");
    EXPECT_EQ(copy->getCurrentFrame()->rect.left, 2);
}

TEST(AnimationStore, LoadingSingleAnimationsBringsTheirFrameList) {
    AnimationManager store(std::make_unique<TokenImages>());
    auto root = tree(kFile);
    // A name missing from the node gives null, and the same store goes on to load another one.
    EXPECT_EQ(store.loadAnimationFromNode("absent", root.get(), nullptr), nullptr);
    Animation* a = store.loadAnimationFromNode("shuffled", root.get(), nullptr);
    ASSERT_TRUE(a);
    EXPECT_TRUE(store.hasFrames("three"));
    // Only the requested animation is stored, although the node holds several; its frame list
    // comes along because it is needed to play.
    EXPECT_EQ(store.getAnimationCount(), 1);
    // Loading a stored name again returns the same object, so pointers handed out before stay
    // valid.
    EXPECT_EQ(store.loadAnimationFromNode("shuffled", root.get(), nullptr), a);
    EXPECT_EQ(store.findOrLoadAnimation("shuffled", ""), a);
    EXPECT_EQ(store.findOrLoadAnimation("other", ""), nullptr);
    EXPECT_EQ(store.loadAnimation("", "x.ani"), nullptr);
    EXPECT_EQ(store.loadAnimation("shuffled2", "no such file.ani"), nullptr);

    // A null node: an empty animation, and a store that still works.
    Animation empty(nullptr, nullptr, &store);
    EXPECT_EQ(empty.getCurrentFrame(), nullptr);
    // With one stored animation the random choice is certain. It also shows that the empty one
    // built above with this store did not register itself.
    EXPECT_EQ(store.getRandomAnimation(), a);
}

TEST(AnimationStore, AddingATakenNameDestroysTheNewOne) {
    AnimationManager store(std::make_unique<TokenImages>());
    auto first = std::make_unique<AnimationFrames>("n");
    // The raw pointer is taken before the move, which leaves the unique pointer empty.
    AnimationFrames* kept = first.get();
    EXPECT_EQ(store.addFrames(std::move(first)), kept);
    // The return value is the list already stored, so a caller must go on with that and not with a
    // pointer to the one it passed in.
    EXPECT_EQ(store.addFrames(std::make_unique<AnimationFrames>("n")), kept);
    EXPECT_EQ(store.getFramesCount(), 1);
}

} // namespace
