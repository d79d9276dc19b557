/*
 * Drives a screen of GUI windows with a manual clock and checks which element the mouse hovers,
 * how hover fades run, which windows are visible and what remains after elements are deleted.
 * mouseHit chooses the hovered element and its hover record, and each frame then moves the clock,
 * ticks the timer and updates the screen, which advances the fades. A record whose element is no
 * longer hovered stays in the list until its fade-out ends.
 */
#include "ui/GUIDrawKlasse.h"
#include "core/FrameTimer.h"
#include "gfx/Animation.h"
#include "platform/backend/Backend.h"
#include "support/RecordingCanvas.h"

#include <gtest/gtest.h>

namespace {

class Screen : public GUIDrawKlasse {
public:
    explicit Screen(const FrameTimer* t) : GUIDrawKlasse(8, t) {}
    // Elements are built with a pointer to the base class's drawElement3. The call is virtual, so
    // it arrives here and notes the id instead of drawing.
    void drawElement3(GuiElement* e, GuiRect*, ScreenRect*) override { drawn.push_back(e->getDesc().id); }
    std::vector<int> drawn;
};

/// Selects the headless backend (a fresh manual clock) before the timer reads it.
struct HeadlessClock {
    HeadlessClock() { platform::selectBackend(platform::Backend::Headless); }
};

struct Fixture : ::testing::Test {
    // Members are built in the order they are declared: the clock must come before the timer that
    // reads it, and the timer before the screen that holds its address.
    HeadlessClock clock;

    // Fade times are in seconds. A fade-in of 0 is complete at the next update, and a fade-out of
    // -1 removes the hover record at the next update.
    std::unique_ptr<GuiElement> element(GuiRect r, int id, double fadeIn = 0.5, double fadeOut = 0.5,
                                        Animation* hoverAnimation = nullptr) {
        GuiElementDesc desc(id, hoverAnimation, nullptr);
        GuiBehaviour behaviour(&screen, &GUIDrawKlasse::drawElement3, true, true, fadeIn, fadeOut, true);
        ScreenRect source;
        return std::make_unique<GuiElement>(&desc, &r, &source, &behaviour, nullptr, "", GuiBorder{},
                                            GuiBorder{});
    }
    /// One frame of ms milliseconds, then the screen's update.
    void frame(double ms) {
        platform::manualClock().advanceMillis(ms);
        timer.tick();
        screen.update();
    }

    testsupport::RecordingCanvas canvas{1024, 768};
    FrameTimer timer;
    Screen screen{&timer};
};

TEST_F(Fixture, TheHigherWindowWinsTheHoverAndHiddenWindowsAreSkipped) {
    screen.setWindow(1, element(GuiRect(10, 10, 200, 200), 1));
    screen.setWindow(4, element(GuiRect(50, 50, 200, 200), 4));
    screen.setWindowVisible(1, true);
    screen.setWindowVisible(4, true);
    // The point lies in both windows, so the result depends on the window index alone.
    ASSERT_TRUE(screen.mouseHit(60.5f, 60.9f));
    EXPECT_EQ(screen.getHovered()->getDesc().id, 4);
    screen.setWindowVisible(4, false);
    ASSERT_TRUE(screen.mouseHit(60, 60));
    EXPECT_EQ(screen.getHovered()->getDesc().id, 1);
    EXPECT_FALSE(screen.mouseHit(5, 5));
    EXPECT_EQ(screen.getHovered(), nullptr);

    screen.drawWindows();
    EXPECT_EQ(screen.drawn, (std::vector<int>{1}));
}

TEST_F(Fixture, HoverFadesRunOnRawTimeWhileWindowsStandStillWhenPaused) {
    AnimationManager store;
    Animation glow;
    glow.order = {0, 1, 2, 3};
    glow.speed = 0.0;
    GuiElement* root = screen.setWindow(0, element(GuiRect(10, 10, 100, 100), 1, 0.5, 0.25, &glow));
    screen.setWindowVisible(2, false); // window 0 stays hidden for the fade of alpha below
    screen.setWindowVisible(0, true);
    root->setAlpha(10.f);
    root->fadeIn();
    timer.setPaused(true);

    ASSERT_TRUE(screen.mouseHit(20, 20));
    // Hovering sets the animation going, and leaving the element sets its speed back to 0.
    EXPECT_DOUBLE_EQ(glow.speed, 10.0);
    frame(250);
    // The pause does not hold back the hover: 250 ms of the 0.5 s fade-in gives 0.5.
    EXPECT_NEAR(screen.getHoverRecord()->fade, 0.5, 1e-9);
    EXPECT_FLOAT_EQ(root->getDesc().alpha, 10.f) << "scaled time is 0 while paused";
    frame(250);
    EXPECT_NEAR(screen.getHoverRecord()->fade, 1.0, 1e-9);

    // Leaving fades out over 0.25 s; the record goes when it reaches 0.
    EXPECT_FALSE(screen.mouseHit(500, 500));
    EXPECT_DOUBLE_EQ(glow.speed, 0.0);
    frame(125);
    ASSERT_EQ(screen.getHovers().size(), 1u);
    EXPECT_NEAR(screen.getHovers()[0]->fade, 0.5, 1e-9);
    frame(125);
    EXPECT_TRUE(screen.getHovers().empty());

    timer.setPaused(false);
    screen.setWindowVisible(0, false);
    // The window's own fade-in runs on scaled time at 255 alpha per second, so it only starts to
    // move now: 10 + 0.5 * 255 = 137.5.
    frame(500);
    EXPECT_NEAR(root->getDesc().alpha, 137.5f, 1e-3) << "a hidden window still advances";
}

TEST_F(Fixture, ImmediateFadesAndReturningToAnElementReuseItsRecord) {
    GuiElement* root = screen.setWindow(0, element(GuiRect(1, 1, 300, 100), 0, 0.0, -1.0));
    GuiElement* a = root->addChild(element(GuiRect(10, 10, 50, 50), 1, 0.0, 1.0));
    root->addChild(element(GuiRect(100, 10, 50, 50), 2, 0.0, -1.0));
    screen.showWindow(0);

    screen.mouseHit(20, 20);
    GuiHover* recordA = screen.getHoverRecord();
    frame(10);
    EXPECT_DOUBLE_EQ(recordA->fade, 1.0) << "fade-in time 0: at once";
    screen.mouseHit(110, 20);
    frame(100);
    EXPECT_EQ(screen.getHovers().size(), 2u);
    screen.mouseHit(20, 20);
    // The first element takes 1 s to fade out, so after 100 ms its record still exists and is
    // taken up again instead of a second one being made.
    EXPECT_EQ(screen.getHoverRecord(), recordA);
    EXPECT_EQ(recordA->element, a);
    // The time sums the 10 ms frame under the mouse and the 100 ms frame spent fading out.
    EXPECT_NEAR(recordA->time, 0.11, 1e-9) << "time keeps counting";
    frame(10);
    EXPECT_EQ(screen.getHovers().size(), 1u) << "fade-out time -1: gone at the next update";
}

TEST_F(Fixture, ShowWindowLeavesExactlyOneFlagSet) {
    screen.setWindowVisible(1, true);
    screen.setWindowVisible(6, true);
    screen.showWindow(3);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(screen.isWindowVisible(i), i == 3) << i;
    EXPECT_EQ(screen.getCurrentWindow(), 3);
}

TEST_F(Fixture, DeletingElementsDropsEveryReferenceToThem) {
    struct Case {
        const char* what;
        // Every case gets the screen, the root and the panel as arguments, because only lambdas
        // without captures convert to a plain function pointer.
        void (*remove)(Screen&, GuiElement* root, GuiElement* panel);
    };
    const Case cases[] = {
        {"deleteChild", [](Screen&, GuiElement* root, GuiElement* panel) { root->deleteChild(panel); }},
        {"deleteChildren", [](Screen&, GuiElement* root, GuiElement*) { root->deleteChildren(); }},
        {"deleteChildrenExcept",
         [](Screen&, GuiElement* root, GuiElement*) { root->deleteChildrenExcept({}); }},
        {"replaceChild",
         [](Screen& s, GuiElement* root, GuiElement* panel) {
             GuiRect r(0, 0, 1, 1);
             root->replaceChild(panel, std::make_unique<GuiElement>(nullptr, &r, nullptr, nullptr, nullptr,
                                                                    "", GuiBorder{}, GuiBorder{}));
             (void)s;
         }},
        {"clearWindows", [](Screen& s, GuiElement*, GuiElement*) { s.clearWindows(); }},
        {"setWindow", [](Screen& s, GuiElement*, GuiElement*) { s.setWindow(0, nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GuiElement* root = screen.setWindow(0, element(GuiRect(1, 1, 300, 300), 0, 0.0, 1.0));
        GuiElement* panel = root->addChild(element(GuiRect(10, 10, 200, 200), 1, 0.0, 1.0));
        panel->addChild(element(GuiRect(10, 10, 50, 50), 2, 0.0, 1.0));
        screen.showWindow(0);
        screen.mouseHit(25, 25); // the button
        frame(10);
        screen.mouseHit(150, 150); // the panel; the button's record fades out
        frame(10);
        // There are now two records, the hovered panel's and the fading button's, so each removal
        // has to clear both kinds of reference.
        ASSERT_EQ(screen.getHovers().size(), 2u);

        // Some cases delete the root as well, so neither root nor panel is used after this call.
        c.remove(screen, root, panel);
        EXPECT_EQ(screen.getHovered(), nullptr);
        EXPECT_EQ(screen.getHoverRecord(), nullptr);
        EXPECT_TRUE(screen.getHovers().empty());
        frame(10); // would read the deleted elements
        // Leaves the shared screen empty for the next case, which builds its own tree.
        screen.clearWindows();
    }
}

} // namespace
