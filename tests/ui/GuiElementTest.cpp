/*
 * Builds small GuiElement trees in memory and compares the rectangles, hits, alpha values and
 * child lists they give with figures worked out by hand. Each test makes a RecordingCanvas first,
 * because roots are placed against the back buffer and no size is passed to the element. Layout is
 * read straight after construction or addChild; update comes in only for fading and sliding. The
 * tree owns what addChild takes in, so the raw pointers it returns are good only while that
 * element stays in the tree.
 */
#include "ui/GuiElement.h"
#include "support/RecordingCanvas.h"

#include <gtest/gtest.h>

namespace {

// The descriptor, rectangle, behaviour and anchor are handed over by address but are locals of
// this call, so an element must not lean on those pointers once it is built. The defaults give an
// element positioned by offset (mode 0) with its anchor fractions at the middle.
std::unique_ptr<GuiElement> element(GuiRect r, int mode = 0, int id = 0, double fx = 0.5, double fy = 0.5) {
    GuiElementDesc desc(id, nullptr, nullptr, nullptr, nullptr);
    GuiBehaviour behaviour(nullptr, nullptr, true, true, 0.0, 0.0, true);
    GuiAnchor anchor{mode, fx, fy};
    ScreenRect source;
    return std::make_unique<GuiElement>(&desc, &r, &source, &behaviour, &anchor, "", GuiBorder{},
                                        GuiBorder{});
}

struct Placed {
    double x, y;
    int w, h;
};

// Positions are doubles and compared with a tolerance of a few units in the last place, sizes are
// whole pixels and compared exactly. A failure is reported at these lines, so callers that loop
// over cases add a SCOPED_TRACE to tell which case it was.
void expectPlaced(GuiElement* e, Placed p) {
    EXPECT_DOUBLE_EQ(e->getRect().x, p.x);
    EXPECT_DOUBLE_EQ(e->getRect().y, p.y);
    EXPECT_EQ(e->getRect().width, p.w);
    EXPECT_EQ(e->getRect().height, p.h);
}

struct RootCase {
    const char* what;
    int bw, bh;
    // The rectangle as designed, before the anchor is applied; its optional fifth argument marks
    // it as fixed.
    GuiRect design;
    int mode;
    double fx, fy;
    Placed expected;
};

// In mode 0 a positive offset counts from the near edge; zero or less counts from the far one and
// also takes off the size: 1280 - 10 - 100 = 1170, or 1270 when fixed. Modes 6, 7 and 8 centre on
// a fraction of the back buffer across, down, or both: 0.25 * 1280 - 100 = 220. A centred
// rectangle is then kept inside: 1.0 * 1024 - 100 = 924 is pulled back to 824, and one that is too
// large shrinks to the back buffer.
TEST(GuiLayout, RootsArePlacedOnTheBackBufferByTheirAnchor) {
    const RootCase cases[] = {
        {"position from the left and top",
         1024,
         768,
         GuiRect(10, 20, 100, 50),
         0,
         0.5,
         0.5,
         {10, 20, 100, 50}},
        {"negative x counts from the right",
         1280,
         720,
         GuiRect(-10, 20, 100, 50),
         0,
         0.5,
         0.5,
         {1170, 20, 100, 50}},
        {"fixed: width not subtracted",
         1280,
         720,
         GuiRect(-10, 20, 100, 50, true),
         0,
         0.5,
         0.5,
         {1270, 20, 100, 50}},
        {"zero counts from the far edges",
         1024,
         768,
         GuiRect(0, 0, 100, 50),
         0,
         0.5,
         0.5,
         {924, 718, 100, 50}},
        {"negative y counts from the bottom",
         1280,
         720,
         GuiRect(5, -8, 100, 50),
         0,
         0.5,
         0.5,
         {5, 662, 100, 50}},
        {"centred horizontally", 1024, 768, GuiRect(0, 30, 200, 50), 6, 0.5, 0.5, {412, 30, 200, 50}},
        {"centred at a quarter", 1280, 720, GuiRect(0, 30, 200, 50), 6, 0.25, 0.5, {220, 30, 200, 50}},
        {"centred vertically", 1280, 720, GuiRect(40, 0, 200, 100), 7, 0.5, 0.5, {40, 310, 200, 100}},
        {"centred both", 1024, 768, GuiRect(0, 0, 300, 200), 8, 0.5, 0.5, {362, 284, 300, 200}},
        {"centred both on 1280 x 720", 1280, 720, GuiRect(0, 0, 300, 200), 8, 0.5, 0.5, {490, 260, 300, 200}},
        {"wider than the back buffer", 1024, 768, GuiRect(0, 0, 2000, 900), 8, 0.5, 0.5, {0, 0, 1024, 768}},
        {"centre kept inside at the edge",
         1024,
         768,
         GuiRect(0, 0, 200, 100),
         8,
         1.0,
         0.0,
         {824, 0, 200, 100}},
        {"docking mode on a root stays", 1024, 768, GuiRect(7, 9, 30, 40), 1, 0.5, 0.5, {7, 9, 30, 40}},
    };
    for (const RootCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh canvas for each case has to exist before the root is built, since the root takes
        // its place at construction.
        testsupport::RecordingCanvas canvas(c.bw, c.bh);
        auto root = element(c.design, c.mode, 0, c.fx, c.fy);
        expectPlaced(root.get(), c.expected);
    }
}

// The root rules apply again with the parent's edges, here 310 on the right and 220 at the bottom:
// 310 - 5 - 50 = 255 and 220 - 6 - 40 = 174. A child reaching past the edge is cut, so 260 + 100
// leaves a width of 50. A fixed child is not cut: it starts at 305 and keeps its 50.
TEST(GuiLayout, ChildrenArePlacedWithinTheirParentOnAnyBackBuffer) {
    struct Case {
        const char* what;
        GuiRect design;
        int mode;
        double fx;
        Placed expected;
    };
    // Parent at (10, 20), 300 x 200.
    const Case cases[] = {
        {"offset from the top-left", GuiRect(5, 6, 50, 40), 0, 0.5, {15, 26, 50, 40}},
        {"from the right and bottom", GuiRect(-5, -6, 50, 40), 0, 0.5, {255, 174, 50, 40}},
        {"fixed from the right", GuiRect(-5, 6, 50, 40, true), 0, 0.5, {305, 26, 50, 40}},
        {"clipped to the parent", GuiRect(250, 150, 100, 100), 0, 0.5, {260, 170, 50, 50}},
        {"centred at 0.5", GuiRect(0, 6, 100, 40), 6, 0.5, {110, 26, 100, 40}},
        {"centred vertically", GuiRect(5, 0, 100, 40), 7, 0.5, {15, 100, 100, 40}},
        {"fill", GuiRect(0, 0, 1, 1), 5, 0.5, {10, 20, 300, 200}},
    };
    // Both back buffer sizes must give the same figures, which shows that a child depends on its
    // parent's rectangle and not on the screen.
    for (int size : {0, 1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            testsupport::RecordingCanvas canvas(size ? 1280 : 1024, size ? 720 : 768);
            auto root = element(GuiRect(10, 20, 300, 200));
            GuiElement* child = root->addChild(element(c.design, c.mode, 1, c.fx));
            expectPlaced(child, c.expected);
        }
    }
}

// Modes 1 to 4 dock to the top, bottom, left and right, and 5 fills. Each docked child takes its
// strip from the area its earlier siblings left, so the order of the addChild calls decides the
// result.
TEST(GuiLayout, DockedChildrenShareTheAreaInOrder) {
    testsupport::RecordingCanvas canvas(1024, 768);
    {
        // A strip of 50 in a parent 30 high is cut to 30 and uses up the area. The left child
        // still gets its width of 40, but starts at the bottom edge with height 0.
        auto root = element(GuiRect(10, 10, 200, 30));
        GuiElement* top = root->addChild(element(GuiRect(0, 0, 0, 50), 1));
        GuiElement* left = root->addChild(element(GuiRect(0, 0, 40, 0), 3));
        expectPlaced(top, {10, 10, 200, 30});
        expectPlaced(left, {10, 40, 40, 0});
    }
    {
        // The top strip leaves y 60 to 90, and the left one leaves x 50 to 210. The bottom strip
        // is therefore 160 wide and not 200, the right one 20 high, and the fill child gets the
        // remaining 130 x 20.
        auto root = element(GuiRect(10, 10, 200, 80));
        GuiElement* top = root->addChild(element(GuiRect(0, 0, 0, 50), 1));
        GuiElement* left = root->addChild(element(GuiRect(0, 0, 40, 0), 3));
        GuiElement* bottom = root->addChild(element(GuiRect(0, 0, 0, 10), 2));
        GuiElement* right = root->addChild(element(GuiRect(0, 0, 30, 0), 4));
        GuiElement* fill = root->addChild(element(GuiRect(0, 0, 0, 0), 5));
        // After the fill child nothing remains, so a centred child shrinks to 0 x 0 at the corner
        // of the last free area instead of covering its siblings.
        GuiElement* late = root->addChild(element(GuiRect(0, 0, 20, 20), 8));
        expectPlaced(top, {10, 10, 200, 50});
        expectPlaced(left, {10, 60, 40, 30});
        expectPlaced(bottom, {50, 80, 160, 10});
        expectPlaced(right, {180, 60, 30, 20});
        expectPlaced(fill, {50, 60, 130, 20});
        expectPlaced(late, {50, 60, 0, 0});
    }
}

// A fill child takes what is left of the area, but the outer edges that positioned children count
// from stay where the docked children left them.
TEST(GuiLayout, ChildrenAfterAFillChildCountFromTheOuterEdges) {
    struct Case {
        const char* what;
        GuiRect design;
        int mode;
        Placed expected;
    };
    // Parent at (10, 20), 300 x 200; a top strip of 30 docked, then a fill child.
    const Case cases[] = {
        {"from the left, below the strip", GuiRect(5, 6, 50, 40), 0, {15, 56, 50, 40}},
        {"from the right and bottom", GuiRect(-5, -6, 50, 40), 0, {255, 174, 50, 40}},
        {"fixed from the right", GuiRect(-5, 6, 50, 40, true), 0, {305, 56, 50, 40}},
        {"clipped to the outer edges", GuiRect(250, 150, 100, 100), 0, {260, 200, 50, 20}},
        {"centred: nothing left", GuiRect(0, 0, 20, 20), 8, {10, 50, 0, 0}},
        {"a second fill: nothing left", GuiRect(0, 0, 0, 0), 5, {10, 50, 0, 0}},
    };
    // Below the strip the outer edges are (10, 50) to (310, 220). The clipped case starts at 50 +
    // 150 = 200 and so keeps 20 of its height. Centred and filling children work from the free
    // area instead, which is empty by then.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::RecordingCanvas canvas(1024, 768);
        auto root = element(GuiRect(10, 20, 300, 200));
        root->addChild(element(GuiRect(0, 0, 0, 30), 1));
        GuiElement* fill = root->addChild(element(GuiRect(0, 0, 0, 0), 5));
        GuiElement* later = root->addChild(element(c.design, c.mode));
        // The fill child is checked after the later one was added, to show that a late sibling
        // does not move it.
        expectPlaced(fill, {10, 50, 300, 170});
        expectPlaced(later, c.expected);
    }
}

TEST(GuiLayout, BordersInsetTheChildrenAndGiveStrips) {
    testsupport::RecordingCanvas canvas(1024, 768);
    auto root = element(GuiRect(100, 100, 200, 100));
    // Both borders are set before the child is added, so its first layout already sees them. They
    // add up on a shared side: left 100 + 10 + 5 = 115, top 110, bottom 200 - 5 = 195, which
    // leaves 185 x 85.
    root->setBorder(guiSide::kLeft | guiSide::kTop, 10);
    root->setInnerBorder(guiSide::kLeft | guiSide::kBottom, 5);
    GuiElement* fill = root->addChild(element(GuiRect(0, 0, 0, 0), 5));
    expectPlaced(fill, {115, 110, 185, 85});
    // An inner strip begins where the outer border on its side ends, here at x 110, yet runs along
    // the full length of the element, so the left and bottom strips overlap in the corner.
    const GuiBorderStrips& inner = root->getInnerBorderStrips();
    EXPECT_EQ(inner.left, (ScreenRect(110, 100, 115, 200)));
    EXPECT_EQ(inner.bottom, (ScreenRect(100, 195, 300, 200)));
    // The sides are bit flags. A point in one strip gives one flag, while a point in the corner
    // where two strips overlap gives both joined by OR.
    EXPECT_EQ(root->borderHit(105, 150), guiSide::kLeft);
    EXPECT_EQ(root->innerBorderHit(112, 198), guiSide::kLeft | guiSide::kBottom);
}

TEST(GuiHitTest, EdgesAlphaVisibilityAndOrder) {
    testsupport::RecordingCanvas canvas(1024, 768);
    auto root = element(GuiRect(100, 100, 200, 100), 0, 1);
    // On the screen this child covers x 110 to 160 and the next one x 130 to 180, both at y 110 to
    // 160. So (115, 115) meets just the first, and (135, 115) meets both.
    GuiElement* a = root->addChild(element(GuiRect(10, 10, 50, 50), 0, 2));
    GuiElement* b = root->addChild(element(GuiRect(30, 10, 50, 50), 0, 3));

    struct Case {
        const char* what;
        int x, y;
        int id; // 0: nothing
    };
    // Rectangles are half open: the left and top edges belong to the element, while x = 300 and y
    // = 200 are already outside.
    const Case cases[] = {
        {"left edge inside", 100, 150, 1},   {"top edge inside", 150, 100, 1},
        {"right edge outside", 300, 150, 0}, {"bottom edge outside", 150, 200, 0},
        {"first child alone", 115, 115, 2},  {"later child wins", 135, 115, 3},
        {"outside the root", 99, 99, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GuiElement* hit = root->hitTest(c.x, c.y, false);
        EXPECT_EQ(hit ? hit->getDesc().id : 0, c.id);
    }

    // With the upper child at alpha 0 the test falls through to the sibling below it, even when
    // the last argument asks for any element. It stays at 0 for the rest of the test.
    b->getDesc().alpha = 0.f;
    EXPECT_EQ(root->hitTest(135, 115, false), a) << "alpha 0 is never hit";
    EXPECT_EQ(root->hitTest(135, 115, true), a);

    a->getBehaviour().visible = false;
    EXPECT_EQ(root->hitTest(115, 115, false), root.get());
    EXPECT_EQ(root->hitTest(115, 115, true), a) << "any: an invisible element with alpha is a candidate";

    // Visibility is put back before clickable is cleared, so that each expectation depends on one
    // flag of this child alone. A child that cannot be clicked lets the hit pass to its parent.
    a->getBehaviour().visible = true;
    a->getBehaviour().clickable = false;
    EXPECT_EQ(root->hitTest(115, 115, false), root.get());

    a->getBehaviour().clickable = true;
    root->getBehaviour().visible = false;
    EXPECT_EQ(root->hitTest(115, 115, false), a) << "children of an invisible element stay hittable";
    // No child lies at (250, 150), and the invisible root does not count for itself, so nothing is
    // hit.
    EXPECT_EQ(root->hitTest(250, 150, false), nullptr);

    root->getBehaviour().childrenShown = false;
    EXPECT_EQ(root->hitTest(115, 115, true), root.get()) << "hidden children are not tried";
}

TEST(GuiElementFade, AlphaMovesBySpeedWithinBounds) {
    testsupport::RecordingCanvas canvas(1024, 768);
    auto root = element(GuiRect(0, 0, 10, 10));
    GuiElement* child = root->addChild(element(GuiRect(0, 0, 5, 5)));
    // Alpha and fade direction set on the root reach the child too, and updating the root updates
    // the child. The speed is 255 per second, so half a second gives 127.5.
    root->setAlpha(0.f);
    root->fadeIn();
    root->update(0.5f);
    EXPECT_FLOAT_EQ(child->getDesc().alpha, 127.5f);
    // Another second would reach 382.5 and is held at 255. Reaching the bound does not reset the
    // speed.
    root->update(1.0f);
    EXPECT_FLOAT_EQ(root->getDesc().alpha, 255.f);
    EXPECT_FLOAT_EQ(child->getDesc().alphaSpeed, 255.f) << "the speed stays";
    root->fadeOut();
    // The lower bound also passes down to the child: 255 - 2 * 255 is far below zero and stops at
    // 40.
    root->setMinAlpha(40.f);
    root->update(2.0f);
    EXPECT_FLOAT_EQ(child->getDesc().alpha, 40.f);

    // With the bounds crossed, the result shows that the lower one is applied last; the other way
    // round the alpha would end at 50.
    child->getDesc().minAlpha = 100.f;
    child->getDesc().maxAlpha = 50.f;
    child->update(0.1f);
    EXPECT_FLOAT_EQ(child->getDesc().alpha, 100.f) << "the lower bound wins";
}

TEST(GuiElementSlide, CollapsesTowardsTheRightEdge) {
    testsupport::RecordingCanvas canvas(1024, 768);
    auto root = element(GuiRect(1, 1, 400, 100));
    // The panel spans x 100 to 300 on the screen. Its right edge has to stay at 300 while the left
    // one moves.
    GuiElement* panel = root->addChild(element(GuiRect(99, 10, 200, 50)));
    panel->setCollapsible(0, 0, 40, 50);
    EXPECT_TRUE(panel->toggleCollapsed());
    // The slide from 200 to 40 takes one second, so half of it gives 200 - 80 = 120. The next 0.6
    // s overshoots the end and is held at 40, which also ends the slide.
    root->update(0.5f);
    EXPECT_EQ(panel->getRect().width, 120);
    EXPECT_DOUBLE_EQ(panel->getRect().x + panel->getRect().width, 300.0);
    root->update(0.6f);
    EXPECT_EQ(panel->getRect().width, 40);
    EXPECT_FALSE(panel->isSliding());
    EXPECT_FALSE(panel->toggleCollapsed()) << "expanding again";
    root->update(1.0f);
    EXPECT_EQ(panel->getRect().width, 200);
}

TEST(GuiTree, OperationsKeepOwnershipAndOrder) {
    testsupport::RecordingCanvas canvas(1024, 768);
    auto root = element(GuiRect(0, 0, 100, 100), 0, 7);
    GuiElement* a = root->addChild(element(GuiRect(1, 1, 10, 10), 0, 1));
    // Has the root's id on purpose, so that lookups and deletions by id meet a duplicate.
    GuiElement* b = root->addChild(element(GuiRect(1, 1, 10, 10), 0, 7));
    GuiElement* grandchild = a->addChild(element(GuiRect(1, 1, 5, 5), 0, 3));
    // The index 0 puts this child in front of the two already there.
    root->addChild(element(GuiRect(1, 1, 10, 10), 0, 2), 0);

    EXPECT_EQ(root->findById(7), root.get()) << "the root's own id first";
    EXPECT_EQ(root->findById(3), grandchild);
    // The walk goes depth first with each parent before its children, so the grandchild 3 follows
    // its parent 1 and comes before the second 7.
    std::vector<int> ids;
    for (GuiElement* e : root->collect())
        ids.push_back(e->getDesc().id);
    EXPECT_EQ(ids, (std::vector<int>{7, 2, 1, 3, 7}));
    const std::vector<GuiElement*> direct = root->getChildren();
    ASSERT_EQ(direct.size(), 3u) << "the direct children only";
    EXPECT_EQ(direct[1], a);
    EXPECT_EQ(direct[2], b);

    auto stranger = element(GuiRect(0, 0, 1, 1), 0, 9);
    GuiElement* strangerPtr = stranger.get();
    // The replacement is moved in, so when the child to replace is not a direct one it has to come
    // back as the result, or the caller would lose it.
    auto back = root->replaceChild(grandchild, std::move(stranger));
    EXPECT_EQ(back.get(), strangerPtr) << "not a direct child: nothing changes";
    EXPECT_EQ(root->getChildCount(), 3);

    // Unlike replaceChild, removeChild also finds deeper descendants. Ownership passes to the
    // caller, which keeps the grandchild alive when its former parent is replaced below.
    std::unique_ptr<GuiElement> taken = root->removeChild(grandchild);
    EXPECT_EQ(taken.get(), grandchild);
    EXPECT_EQ(a->getChildCount(), 0);

    // Null means the new element was taken in. The replaced child is not handed back, so its
    // pointer must not be used from here on.
    EXPECT_EQ(root->replaceChild(a, std::move(back)), nullptr);
    EXPECT_EQ(root->getChild(1), strangerPtr);

    // The children are now 2, 9 and 7. The ids listed are those to keep, in no particular order,
    // and the survivors hold their places.
    root->deleteChildrenExcept({7, 2});
    ASSERT_EQ(root->getChildCount(), 2);
    EXPECT_EQ(root->getChild(0)->getDesc().id, 2);
    EXPECT_EQ(root->getChild(1), b);
    // A null child stands for all of them: the call empties the root, and the pointer to the last
    // child dangles afterwards.
    EXPECT_TRUE(root->deleteChild(nullptr));
    EXPECT_EQ(root->getChildCount(), 0);
}

TEST(GuiTree, SharedValuesClimbThroughSharingParents) {
    testsupport::RecordingCanvas canvas(1024, 768);
    auto root = element(GuiRect(0, 0, 100, 100));
    GuiElement* mid = root->addChild(element(GuiRect(1, 1, 50, 50)));
    GuiElement* leaf = mid->addChild(element(GuiRect(1, 1, 5, 5)));
    // The flag belongs to the parent that shares. The leaf's write therefore lands in the middle
    // element, in slot 2, while its read comes from slot 0 there.
    mid->getDesc().shareFlag = true;
    mid->getDesc().values[0] = 11;
    leaf->setSharedValue(5);
    EXPECT_EQ(mid->getDesc().values[2], 5);
    EXPECT_EQ(leaf->getSharedValue0(), 11);
    // Once the root shares as well, the climb goes on past the middle element, and the topmost of
    // the unbroken chain supplies the value: 22 instead of 11.
    root->getDesc().shareFlag = true;
    root->getDesc().values[0] = 22;
    EXPECT_EQ(leaf->getSharedValue0(), 22);
}

} // namespace
