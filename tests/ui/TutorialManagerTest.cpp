// The tutorial overlay: the tutorial file's keys per step kind, the click decision for every kind
// of step, targets that a window rebuild deletes, the flow with step timers and the fade, the
// finished list of the active profile, the text box placed by direction and kept on the screen,
// and what a step draws.
#include "ui/TutorialManager.h"
#include "core/Engine.h"
#include "core/InputState.h"
#include "core/Node.h"
#include "core/ProfilManager.h"
#include "core/SingleInstances.h"
#include "platform/backend/Backend.h"
#include "platform/base/Files.h"
#include "platform/window/WindowSystem.h"
#include "support/GlobalStateTest.h"
#include "support/GuiElements.h"
#include "support/RecordingCanvas.h"
#include "support/TestSupport.h"
#include "ui/GUIDrawKlasse.h"
#include "ui/TutorialPainter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using testsupport::TempDir;

/// A tutorial file whose root holds the given dialogs.
std::unique_ptr<Node> tutorialFile(const std::string& dialogs) {
    // The root's children are the dialogs and a dialog's children are its steps; a step's tag name
    // picks its kind and its own children are the keys.
    return Node::parse("<>\r\n \t</>\r\n<Tutorial>\r\n" + dialogs + "</Tutorial>\r\n");
}

/// Records what the overlay draws; measures every text as tw x th.
class RecordingPainter final : public TutorialPainter {
public:
    // The manager will own the painter, but the output goes to a vector outside it, so a test can
    // read the lines after handing the painter over. The vector has to outlive the painter.
    explicit RecordingPainter(std::vector<std::string>* out) : lines(out) {}
    void stretchPart(const Textur* part, const platform::Rect& t, platform::Color c) override {
        add("stretch %s %d %d %d %d %08X", part ? "part" : "none", t.left, t.top, t.right, t.bottom, c);
    }
    void drawPart(const Textur* part, platform::Vec2 scale, platform::Vec2 centre, double angle,
                  platform::Vec2 p, platform::Color c) override {
        add("part %s scale %.2f centre %.1f %.1f angle %.4f at %.1f %.1f %08X", part ? "part" : "none",
            double(scale.x), double(centre.x), double(centre.y), angle, double(p.x), double(p.y), c);
    }
    void drawFrame(int set, const platform::Rect& a, int corner, platform::Color c) override {
        add("frame%d %d %d %d %d corner %d %08X", set, a.left, a.top, a.right, a.bottom, corner, c);
    }
    void drawText(const std::string& font, const std::string& text, const platform::Rect& a, std::uint32_t f,
                  platform::Color c) override {
        add("text %s [%s] %d %d %d %d fmt %X %08X", font.c_str(), text.c_str(), a.left, a.top, a.right,
            a.bottom, f, c);
    }
    platform::Rect measureText(const std::string&, const std::string&, const platform::Rect& a,
                               std::uint32_t) override {
        // The size ignores the text, and the pointers are read at each call, so a test can change
        // tw and th after handing the painter over. Both have to be set before the first
        // measurement. With 100 and 40 an area starting at 340, 90 measures 340 90 440 130.
        return {a.left, a.top, a.left + *tw, a.top + *th};
    }
    void drawElement(GuiElement* e) override { add("element %d", e ? e->getDesc().id : -1); }

    std::vector<std::string>* lines = nullptr;
    int* tw = nullptr;
    int* th = nullptr;

private:
    template <class... A> void add(const char* fmt, A... a) {
        char buf[256];
        std::snprintf(buf, sizeof buf, fmt, a...);
        lines->emplace_back(buf);
    }
};

class Screen final : public GUIDrawKlasse {
public:
    Screen() : GUIDrawKlasse(3, nullptr) {}
};

class TutorialTest : public testsupport::GlobalStateTest, protected testsupport::ScratchFolders {
protected:
    void SetUp() override {
        GlobalStateTest::SetUp();
        ASSERT_TRUE(platform::createDirectories(work.file("Logs")));
        Engine::getInstance();
        manager = std::make_unique<TutorialManager>();
        auto painter = std::make_unique<RecordingPainter>(&drawn);
        painter->tw = &tw;
        painter->th = &th;
        manager->setPainter(std::move(painter));
    }
    void TearDown() override {
        manager.reset();
        GlobalStateTest::TearDown();
    }

    /// Window 1 of the screen becomes a root holding one child of id at rect.
    GuiElement* putElement(int id, GuiRect rect) {
        auto root = testsupport::clickableElement(&screen, 100, GuiRect(0, 0, canvas.width, canvas.height));
        GuiElement* child = root->addChild(testsupport::clickableElement(&screen, id, rect));
        // The window takes over the root, and replacing it deletes the elements of the old one.
        // The returned child is therefore valid only until window 1 is set again.
        screen.setWindow(1, std::move(root));
        return child;
    }
    /// Loads one dialog "d" of the given steps and starts it.
    void start(const std::string& steps) {
        manager->loadAll(&screen, tutorialFile("<d>\r\n" + steps + "</d>\r\n"));
        // The start is not forced: showDialog ignores the request while another dialog is
        // unfinished or when the active profile rules it out. Tests with many cases therefore make
        // a new manager for each.
        manager->showDialog("d");
    }
    Profil* activeProfile() {
        ProfilManager* profiles = ProfilManager::getInstance();
        Profil* p = profiles->addProfil(std::make_unique<Profil>(), true);
        return p;
    }
    std::vector<std::string> drawnLines() {
        drawn.clear();
        manager->draw();
        return drawn;
    }

    // Fractions in the tutorial files scale by this size: 0.1 becomes 100 across and 80 down.
    testsupport::RecordingCanvas canvas{1000, 800};
    Screen screen;
    std::vector<std::string> drawn;
    int tw = 100;
    int th = 40;
    std::unique_ptr<TutorialManager> manager;
};

// ---- the file -------------------------------------------------------------------------------------

TEST_F(TutorialTest, EachKindReadsOnlyItsOwnKeys) {
    putElement(7, GuiRect(100, 100, 50, 20));
    // The steps also carry keys that their kind does not use, and the checks below show them
    // dropped: ID, DIR and ONLY on the Hallo step, Pos on the Button step, ID and LOCK on the Rect
    // step.
    manager->loadAll(
        &screen,
        tutorialFile(
            "<d>\r\n"
            "<Hallo><Text> \"Welcome\" </Text><Timer> \"1.5\" </Timer><Grau> \"0\" </Grau>"
            "<ID> \"7\" </ID><DIR> \"3\" </DIR><ONLY> \"1\" </ONLY></Hallo>\r\n"
            "<Button><LOCK> \"1\" </LOCK><DIR> \"1\" </DIR><Pos> \"0\" \"0\" \"1\" \"1\" </Pos></Button>\r\n"
            "<Rect><ID> \"7\" </ID><LOCK> \"1\" </LOCK><ONLY> \"1\" </ONLY>"
            "<Pos> \"0.1\" \"0.25\" \"0.5\" \"0.75\" </Pos></Rect>\r\n"
            "<Dialog><ID> \"7\" </ID></Dialog>\r\n"
            "<Dialog><ID> \"7\" </ID><Pos> \"0\" \"0\" \"0.5\" \"0.5\" </Pos><Avatar> \"0.2\" "
            "</Avatar></Dialog>\r\n"
            "<Dialog><ID> \"-1\" </ID><Avatar> \"0.3\" \"0.6\" </Avatar></Dialog>\r\n"
            "</d>\r\n<e>\r\n</e>\r\n"));
    ASSERT_EQ(manager->getDialogs().size(), 2u);
    const TutorialDialog& d = *manager->getDialogs()[0];
    EXPECT_EQ(manager->getDialogs()[1]->name, "e");
    ASSERT_EQ(d.steps.size(), 6u);

    const TutorialStep& text = *d.steps[0];
    EXPECT_EQ(text.text, "Welcome");
    EXPECT_DOUBLE_EQ(text.timer, 1.5);
    EXPECT_FALSE(text.grey);
    EXPECT_EQ(text.clickType, tutorialClick::kText);
    EXPECT_EQ(text.targetId, -1);
    EXPECT_EQ(text.dir, 0);
    EXPECT_FALSE(text.only);

    const TutorialStep& button = *d.steps[1];
    EXPECT_EQ(button.clickType, tutorialClick::kButton);
    EXPECT_TRUE(button.lock);
    EXPECT_EQ(button.dir, 1);
    // The Pos in the file would cover the whole screen, so the empty rectangle shows that it was
    // not read.
    EXPECT_EQ(button.rect, ScreenRect());
    EXPECT_TRUE(button.grey);

    const TutorialStep& rect = *d.steps[2];
    EXPECT_EQ(rect.clickType, tutorialClick::kRect);
    EXPECT_EQ(rect.targetId, -1);
    EXPECT_FALSE(rect.lock);
    EXPECT_TRUE(rect.only);
    // Fractions times 1000 x 800: 0.1 and 0.5 give 100 and 500, 0.25 and 0.75 give 200 and 600.
    EXPECT_EQ(rect.rect, ScreenRect(100, 200, 500, 600));

    struct DialogCase {
        // Tells what a Dialog step points at: 1 for an element alone, 2 when Pos is given, even
        // beside an ID, and 0 for neither.
        int savedType;
        int targetId;
        // Each coordinate has its own default, 0 and 0.5: the step with the single value 0.2 keeps
        // 0.5 for y.
        platform::Vec2 avatar;
    } dialogs[] = {{1, 7, {0.0f, 0.5f}}, {2, 7, {0.2f, 0.5f}}, {0, -1, {0.3f, 0.6f}}};
    for (int i = 0; i < 3; ++i) {
        const TutorialStep& s = *d.steps[std::size_t(3 + i)];
        SCOPED_TRACE(i);
        EXPECT_EQ(s.clickType, tutorialClick::kDialog);
        EXPECT_EQ(s.savedType, dialogs[i].savedType);
        EXPECT_EQ(s.targetId, dialogs[i].targetId);
        EXPECT_EQ(s.avatarPos, dialogs[i].avatar);
    }
}

// Numbers far outside the screen (or none at all) in a file are placed at a bounded distance
// instead of overflowing the arithmetic of placement and drawing.
TEST_F(TutorialTest, HostileNumbersStayBounded) {
    start("<Rect><Pos> \"1e300\" \"-1e300\" \"nan\" \"1e12\" </Pos><DIR> \"1\" </DIR></Rect>\r\n"
          "<Dialog><Pos> \"-1e300\" \"0\" \"1e300\" \"1\" </Pos>"
          "<Avatar> \"1e300\" \"-1e300\" </Avatar></Dialog>\r\n");
    const ScreenRect& r = manager->getRunning()->getCurrentStep()->rect;
    // Each edge is limited to 2^24 = 16777216 in either direction, and nan becomes 0. The bottom,
    // 1e12 times 800, is beyond the limit as well.
    EXPECT_EQ(r, ScreenRect(1 << 24, -(1 << 24), 0, 1 << 24));
    // The right edge lies left of the left edge, so no point is inside; outside its area a Rect
    // step without ONLY answers 1.
    EXPECT_EQ(manager->checkClickAt({5, 5}, -1), 1);
    drawnLines();
    manager->onClick();
    EXPECT_EQ(drawnLines().size(), 4u); // grey, avatar, frame, text
}

// ---- clicks ---------------------------------------------------------------------------------------

TEST_F(TutorialTest, CheckClickAnswersForEveryKindOfStep) {
    putElement(12, GuiRect(100, 100, 50, 20));
    struct Case {
        const char* step;
        // Pos 0.1 0.1 0.2 0.2 spans 100 to 200 across and 80 to 160 down. The left and bottom
        // edges count as outside, so x = 100 and y = 160 answer 0 with ONLY, while 199.5 is inside
        // and is not rounded up to 200.
        platform::Vec2 mouse;
        int hit;
        // A Hallo step, or a Button or Dialog step without a usable target, answers 2. With ONLY,
        // the target answers 1 and anything else 0. Without ONLY, an element answers -1 and other
        // places 2, or 2 for both when LOCK is set; an area answers 2 inside and 1 outside. A
        // Dialog step follows the element rules with an ID alone and the area rules with Pos.
        int answer;
    } cases[] = {
        {"<Hallo></Hallo>", {5, 5}, 12, 2},
        {"<Button></Button>", {5, 5}, 12, 2},
        {"<Button><ID> \"40\" </ID><ONLY> \"1\" </ONLY></Button>", {5, 5}, 40, 2}, // no such element
        {"<Button><ID> \"12\" </ID><ONLY> \"1\" </ONLY></Button>", {5, 5}, 12, 1},
        {"<Button><ID> \"12\" </ID><ONLY> \"1\" </ONLY></Button>", {5, 5}, 3, 0},
        {"<Button><ID> \"12\" </ID><ONLY> \"1\" </ONLY><LOCK> \"1\" </LOCK></Button>", {5, 5}, 12, 1},
        {"<Button><ID> \"12\" </ID></Button>", {5, 5}, 12, -1},
        {"<Button><ID> \"12\" </ID></Button>", {5, 5}, 3, 2},
        {"<Button><ID> \"12\" </ID><LOCK> \"1\" </LOCK></Button>", {5, 5}, 12, 2},
        {"<Button><ID> \"12\" </ID><LOCK> \"1\" </LOCK></Button>", {5, 5}, -1, 2},
        {"<Rect><Pos> \"0.1\" \"0.1\" \"0.2\" \"0.2\" </Pos><ONLY> \"1\" </ONLY></Rect>", {150, 120}, -1, 1},
        {"<Rect><Pos> \"0.1\" \"0.1\" \"0.2\" \"0.2\" </Pos></Rect>", {150, 120}, -1, 2},
        {"<Rect><Pos> \"0.1\" \"0.1\" \"0.2\" \"0.2\" </Pos><ONLY> \"1\" </ONLY></Rect>",
         {100, 120},
         -1,
         0}, // on the edge
        {"<Rect><Pos> \"0.1\" \"0.1\" \"0.2\" \"0.2\" </Pos><ONLY> \"1\" </ONLY></Rect>",
         {150, 160},
         -1,
         0}, // bottom edge
        {"<Rect><Pos> \"0.1\" \"0.1\" \"0.2\" \"0.2\" </Pos></Rect>", {199.5f, 120}, -1, 2},
        {"<Rect><Pos> \"0.1\" \"0.1\" \"0.2\" \"0.2\" </Pos></Rect>", {300, 120}, 12, 1},
        {"<Rect></Rect>", {0, 0}, -1, 1},
        {"<Dialog></Dialog>", {5, 5}, 12, 2},
        {"<Dialog><ID> \"12\" </ID><ONLY> \"1\" </ONLY></Dialog>", {5, 5}, 12, 1},
        {"<Dialog><ID> \"12\" </ID><ONLY> \"1\" </ONLY></Dialog>", {5, 5}, 4, 0},
        {"<Dialog><ID> \"12\" </ID></Dialog>", {5, 5}, 12, -1},
        {"<Dialog><Pos> \"0.1\" \"0.1\" \"0.2\" \"0.2\" </Pos><ONLY> \"1\" </ONLY></Dialog>",
         {150, 120},
         -1,
         1},
        {"<Dialog><Pos> \"0.1\" \"0.1\" \"0.2\" \"0.2\" </Pos></Dialog>", {300, 120}, -1, 1},
    };
    EXPECT_EQ(manager->checkClickAt({5, 5}, 12), -1); // nothing runs
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // The dialog of the case before is still running and would block the next start, so each
        // case gets a new manager.
        manager = std::make_unique<TutorialManager>();
        start(c.step);
        ASSERT_NE(manager->getRunning(), nullptr);
        EXPECT_EQ(manager->checkClickAt(c.mouse, c.hit), c.answer);
    }
}

TEST_F(TutorialTest, OnlyAStepWithoutUpdateHoldsTheLevelStill) {
    EXPECT_TRUE(manager->stepAllowsUpdate()) << "no dialog";
    const struct {
        const char* step;
        bool allows;
    } cases[] = {{"<Hallo></Hallo>", false}, {"<Hallo><Update> \"1\" </Update></Hallo>", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        manager = std::make_unique<TutorialManager>();
        start(c.step);
        ASSERT_NE(manager->getRunning(), nullptr);
        EXPECT_EQ(manager->stepAllowsUpdate(), c.allows);
    }
}

TEST_F(TutorialTest, ButtonIdsNameTheTargetUnlessLockedOrNotOnly) {
    putElement(12, GuiRect(100, 100, 50, 20));
    struct Case {
        const char* step;
        int buttonId;
        // In the second row LOCK and ONLY leave the button id at -1 while this one names 12. No
        // element has the id 13, so that row answers -1 for both, even with ONLY.
        int onlyId;
    } cases[] = {
        {"<Button><ID> \"12\" </ID></Button>", 12, -1},
        {"<Button><ID> \"12\" </ID><LOCK> \"1\" </LOCK><ONLY> \"1\" </ONLY></Button>", -1, 12},
        {"<Button><ID> \"13\" </ID><ONLY> \"1\" </ONLY></Button>", -1, -1},
        {"<Hallo></Hallo>", -1, -1},
    };
    EXPECT_EQ(manager->getButtonId(), -1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        manager = std::make_unique<TutorialManager>();
        start(c.step);
        EXPECT_EQ(manager->getButtonId(), c.buttonId);
        EXPECT_EQ(manager->getOnlyButtonId(), c.onlyId);
    }
}

// A window rebuilt while its dialog runs deletes the element the step points at: the step then
// behaves as one without target, and finds the element of the same id in the new window.
TEST_F(TutorialTest, ATargetDeletedByARebuildIsLookedUpAgain) {
    putElement(12, GuiRect(100, 100, 50, 20));
    start("<Button><ID> \"12\" </ID><ONLY> \"1\" </ONLY></Button>");
    screen.setWindow(1, nullptr);
    // With its target alive the step would answer 0 for hit 3, because of ONLY; 2 is the answer of
    // a step without a target.
    EXPECT_EQ(manager->checkClickAt({5, 5}, 3), 2);
    EXPECT_EQ(manager->getOnlyButtonId(), -1);
    EXPECT_EQ(drawnLines()[1], "element -1");

    putElement(12, GuiRect(300, 100, 50, 20));
    EXPECT_EQ(manager->checkClickAt({5, 5}, 3), 0);
    EXPECT_EQ(manager->getOnlyButtonId(), 12);
    EXPECT_EQ(drawnLines()[1], "element 12");

    // Element 12 still stands in the window here, but after this call the step no longer looks
    // into that screen and answers as one without a target.
    manager->forgetScreen(&screen);
    EXPECT_EQ(manager->checkClickAt({5, 5}, 3), 2);
}

// ---- flow -----------------------------------------------------------------------------------------

TEST_F(TutorialTest, ATimerStepShowsOnlyTheGreyUntilItsTimeHasRunDown) {
    start("<Hallo><Text> \"first\" </Text><Timer> \"2\" </Timer></Hallo>\r\n"
          "<Hallo><Text> \"second\" </Text></Hallo>\r\n");
    // This second does not count towards the step's timer, which starts with the click; otherwise
    // 1.0 and the 1.5 below would already exceed the 2 seconds.
    manager->update(1.0);               // the fade is full
    EXPECT_EQ(drawnLines().size(), 3u); // grey, frame, text
    manager->onClick();
    EXPECT_TRUE(manager->getRunning()->getCurrentStep()->pending);
    // Frame and text are gone while the step is pending. The cover has half the alpha of the fade:
    // 255 / 2 is cut to 127, which is 7F.
    EXPECT_EQ(drawnLines(), (std::vector<std::string>{"stretch none 0 0 1000 800 7FFFFFFF"}));

    manager->update(0.0); // paused
    // 2 - 1.5 leaves 0.5 seconds, so the first step is still the current one; the zero update
    // before it took nothing off.
    manager->update(1.5);
    EXPECT_EQ(manager->getRunning()->getCurrentStep()->text, "first");
    manager->onClick(); // clicks while pending change nothing
    manager->update(0.5);
    ASSERT_NE(manager->getRunning()->getCurrentStep(), nullptr);
    EXPECT_EQ(manager->getRunning()->getCurrentStep()->text, "second");
    EXPECT_EQ(drawnLines().back(), "text Tutorial [second] 150 160 850 640 fmt 15 FF000000");
}

TEST_F(TutorialTest, TheLastClickFadesOutAndRecordsTheDialogOnce) {
    Profil* profil = activeProfile();
    start("<Hallo><Text> \"only\" </Text></Hallo>\r\n");
    manager->update(0.5);
    EXPECT_DOUBLE_EQ(manager->getFade().current, 127.5);
    manager->onClick();
    // The dialog is recorded at the click that ends its last step, before the fade has run out.
    EXPECT_EQ(profil->tutorialDone, (std::vector<std::string>{"d"}));
    EXPECT_TRUE(drawnLines().empty());
    manager->update(0.5);
    // The fade rises by 255 per second, but the way out takes one second from the value it starts
    // at: 127.5 falls to 63.75 after half a second and to 0 after the other half. The dialog stays
    // the running one until then.
    EXPECT_DOUBLE_EQ(manager->getFade().current, 63.75);
    ASSERT_NE(manager->getRunning(), nullptr);
    manager->update(0.5);
    EXPECT_EQ(manager->getRunning(), nullptr);
    EXPECT_DOUBLE_EQ(manager->getFade().current, 0.0);

    manager->showDialog("d");
    EXPECT_EQ(manager->getRunning(), nullptr);
    manager->nextStep(); // nothing runs: nothing more is recorded
    ASSERT_TRUE(ProfilManager::getInstance()->save());
    const std::string file = testsupport::readFile(appData.file("Dunewick/profil.prf"));
    EXPECT_EQ(file.find("\"d\""), file.rfind("\"d\"")) << file;
    EXPECT_NE(file.find("\"d\""), std::string::npos) << file;
}

TEST_F(TutorialTest, OneDialogAtATimeAndTheProfileDecides) {
    manager->loadAll(&screen, tutorialFile("<a><Hallo></Hallo></a>\r\n<b><Hallo></Hallo></b>\r\n"
                                           "<7><Hallo></Hallo><Hallo></Hallo></7>\r\n"));
    manager->showDialog("a"); // no active profile: dialogs start
    ASSERT_NE(manager->getRunning(), nullptr);
    manager->showDialog("b");
    EXPECT_EQ(manager->getRunning()->name, "a");
    manager->onClick();
    // A call by number leaves a fading dialog in place, whereas showDialog below replaces it
    // without waiting.
    manager->showDialogNumber(7); // "a" still fades out
    EXPECT_EQ(manager->getRunning()->name, "a");
    manager->showDialog("b"); // a finished dialog is discarded at once
    EXPECT_EQ(manager->getRunning()->name, "b");
    // This ends the running dialog but keeps the loaded ones, so 7 can start right after it.
    manager->clear();
    manager->showDialogNumber(7);
    ASSERT_NE(manager->getRunning(), nullptr);
    EXPECT_EQ(manager->getRunning()->name, "7");
    manager->clear();

    manager->showDialog("missing");
    EXPECT_EQ(manager->getRunning(), nullptr);
    // No run of b was ever finished, so it is this switch of the active profile that keeps it from
    // starting.
    activeProfile()->Tutorial(false);
    manager->showDialog("b");
    EXPECT_EQ(manager->getRunning(), nullptr);
}

TEST_F(TutorialTest, ReloadingADialogReplacesItAndStopsTheRunningOne) {
    manager->loadAll(&screen, tutorialFile("<3><Hallo></Hallo></3>\r\n<4><Hallo></Hallo></4>\r\n"));
    manager->showDialog("3");
    // The file holds two dialogs named 3. The first is taken, as the two steps below show; the
    // second has only one. The old 3 is removed and the new one added at the end, so 4 moves to
    // the front.
    manager->loadDialogNumber(&screen, tutorialFile("<3><A></A><B></B></3>\r\n<3><C></C></3>\r\n"), 3);
    EXPECT_EQ(manager->getRunning(), nullptr);
    ASSERT_EQ(manager->getDialogs().size(), 2u);
    EXPECT_EQ(manager->getDialogs()[0]->name, "4");
    EXPECT_EQ(manager->getDialogs()[1]->name, "3");
    EXPECT_EQ(manager->getDialogs()[1]->steps.size(), 2u);
    manager->loadDialog(&screen, tutorialFile("<5><A></A></5>\r\n"), "3");
    EXPECT_EQ(manager->getDialogs().size(), 2u);
}

// The running dialog is a copy: a finished run leaves the loaded dialog whole for the next start.
TEST_F(TutorialTest, ARunConsumesItsOwnCopyOfTheSteps) {
    start("<Hallo><Timer> \"1\" </Timer></Hallo><Hallo></Hallo>");
    // The click starts the one-second timer, and the update ends it and moves on to the second
    // step. The next click finishes the dialog, and the last update fades it out completely.
    manager->onClick();
    manager->update(1.0);
    manager->onClick();
    manager->update(1.0);
    EXPECT_EQ(manager->getRunning(), nullptr);
    const TutorialStep& first = *manager->getDialogs()[0]->steps[0];
    EXPECT_DOUBLE_EQ(first.timer, 1.0);
    EXPECT_FALSE(first.pending);
    // No profile is active, so the finished run was recorded nowhere and the dialog may start
    // again.
    manager->showDialog("d");
    EXPECT_EQ(manager->getRunning()->steps.size(), 2u);
}

// ---- geometry -------------------------------------------------------------------------------------

TEST_F(TutorialTest, TheTextBoxFollowsTheDirectionAndStaysOnTheScreen) {
    struct Case {
        const char* what;
        GuiRect target;
        int dir;
        // Wide texts force a shift: below the target centred on x = 980, a text of 300 with its
        // margins would span 820 to 1140, so the box moves left by 140 to 680..1000 and keeps its
        // width.
        int textWidth;
        // The box is the text plus 10 on each side. In the first row the target's centre is y =
        // 215; 215 - 20.5 = 194.5 is cut to 194, so with the margins the box runs from 184 to 245.
        // Across, it begins 140 right of the target's edge at 160, which gives 300 to 420.
        ScreenRect box;
        // The arrow follows the target and is not shifted along with the box: for the target at x
        // = 1 it stays at -9 although the box has moved to 0.
        platform::Vec2 from;
        platform::Vec2 to;
    } cases[] = {
        // right of the target, its centre on the target's centre line (41 / 2 = 20.5 is cut)
        {"right", GuiRect(100, 200, 60, 31), 0, 100, ScreenRect(300, 184, 420, 245), {170, 200}, {210, 200}},
        {"right, cut at the right edge",
         GuiRect(700, 200, 60, 30),
         0,
         100,
         ScreenRect(880, 184, 1000, 245),
         {770, 200},
         {810, 200}},
        {"below", GuiRect(400, 100, 61, 30), 1, 100, ScreenRect(370, 290, 490, 351), {400, 170}, {400, 220}},
        {"above", GuiRect(400, 500, 60, 30), 3, 101, ScreenRect(369, 290, 490, 351), {400, 430}, {400, 380}},
        {"above, cut at the left edge",
         GuiRect(1, 500, 40, 30),
         3,
         300,
         ScreenRect(0, 290, 320, 351),
         {-9, 430},
         {-9, 380}},
        {"below, cut at the right edge",
         GuiRect(960, 100, 40, 30),
         1,
         300,
         ScreenRect(680, 290, 1000, 351),
         {950, 170},
         {950, 220}},
        {"another direction: top-left",
         GuiRect(400, 100, 60, 30),
         2,
         100,
         ScreenRect(-10, -10, 110, 51) /*
moved right to start at 0 below */
         ,
         {0, 0},
         {0, 0}},
    };
    th = 41;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The width has to be set before start, because the box is placed when the step starts,
        // without waiting for a draw.
        tw = c.textWidth;
        putElement(5, c.target);
        manager = std::make_unique<TutorialManager>();
        auto painter = std::make_unique<RecordingPainter>(&drawn);
        painter->tw = &tw;
        painter->th = &th;
        manager->setPainter(std::move(painter));
        start("<Button><ID> \"5\" </ID><DIR> \"" + std::to_string(c.dir) + "\" </DIR></Button>");
        ScreenRect expected = c.box;
        if (expected.left < 0) { // the box starting left of the screen is moved right
            expected.right -= expected.left;
            expected.left = 0;
        }
        EXPECT_EQ(manager->getTextBox(), expected);
        EXPECT_EQ(manager->getArrowPath().start, c.from);
        EXPECT_EQ(manager->getArrowPath().target, c.to);
    }
}

TEST_F(TutorialTest, RectAndDialogStepsPlaceTheirBoxes) {
    tw = 200;
    th = 50;
    // A Rect step is placed from its area; a Dialog step's box keeps its size at the corner.
    start(
        "<Rect><Pos> \"0.1\" \"0.1\" \"0.2\" \"0.2\" </Pos><DIR> \"1\" </DIR><Text> \"r\" </Text></Rect>\r\n"
        "<Dialog><Pos> \"0.1\" \"0.1\" \"0.2\" \"0.2\" </Pos><DIR> \"1\" </DIR></Dialog>\r\n");
    // The area is 100..200 by 80..160. A text of 200 centred on 150 spans 50 to 250, with its
    // margins 40 to 260. The top lies 110 below the area's bottom edge, and 50 + 20 gives the
    // height of 70.
    EXPECT_EQ(manager->getTextBox(), ScreenRect(40, 270, 260, 340));
    manager->onClick();
    // Pos and DIR have no effect on this box: only its size, 200 + 20 by 50 + 20, is set here, and
    // drawing puts it at the avatar's place.
    EXPECT_EQ(manager->getTextBox(), ScreenRect(0, 0, 220, 70));
}

// ---- drawing --------------------------------------------------------------------------------------

TEST_F(TutorialTest, EachKindDrawsItsCoverFramesAndText) {
    putElement(5, GuiRect(100, 200, 60, 30));
    tw = 100;
    th = 40;
    start("<Hallo><Text> \"t\" </Text><Grau> \"0\" </Grau></Hallo>\r\n"
          "<Button><ID> \"5\" </ID><Text> \"b\" </Text></Button>\r\n"
          "<Rect><Pos> \"0.1\" \"0.1\" \"0.2\" \"0.2\" </Pos><Text> \"r\" </Text></Rect>\r\n"
          "<Dialog><ID> \"5\" </ID><Avatar> \"0.5\" \"0.5\" </Avatar><Text> \"a\" </Text></Dialog>\r\n");
    manager->update(0.5); // alpha 127
    // Grau 0 leaves out the cover. The frame is drawn opaque while the text fades in with 7F, and
    // it lies 50 outside the text area on each side, the same as its corner size.
    EXPECT_EQ(drawnLines(), (std::vector<std::string>{
                                "frame2 100 110 900 690 corner 50 FFFFFFFF",
                                "text Tutorial [t] 150 160 850 640 fmt 15 7F000000",
                            }));
    manager->onClick();
    // The cover gets half the fade, 63 or 3F. The element is drawn after it and so shows above the
    // cover. The frame lies 20 outside the text box: 300 - 20 = 280 on the left, 245 + 20 = 265 at
    // the bottom.
    EXPECT_EQ(drawnLines(), (std::vector<std::string>{
                                "stretch none 0 0 1000 800 3FFFFFFF",
                                "element 5",
                                "frame2 280 165 440 265 corner 20 FFFFFFFF",
                                "text Tutorial [b] 300 185 420 245 fmt 15 7F000000",
                            }));
    manager->onClick();
    // An area has no element to draw above the cover, and its frame comes from set 3. The box
    // begins 140 right of the area's edge at 200.
    EXPECT_EQ(drawnLines(), (std::vector<std::string>{
                                "stretch none 0 0 1000 800 3FFFFFFF",
                                "frame3 320 70 480 170 corner 20 FFFFFFFF",
                                "text Tutorial [r] 340 90 460 150 fmt 15 7F000000",
                            }));
    // The next step's avatar stands at 0.5 x 1000 and 0.5 x 800. Its text box is 60 high, so the
    // bottom is 400 + 12 = 412 and the top 352. Here the frame fades together with the text,
    // unlike in the three steps before.
    manager->onClick();
    // No avatar picture: the text box stands at the avatar's place, its bottom 0.2 x its height below.
    EXPECT_EQ(drawnLines(), (std::vector<std::string>{
                                "stretch none 0 0 1000 800 3FFFFFFF",
                                "element 5",
                                "part none scale 1.00 centre 0.0 0.0 angle 0.0000 at 500.0 400.0 7FFFFFFF",
                                "frame3 480 332 640 432 corner 20 7FFFFFFF",
                                "text Tutorial [a] 500 352 620 412 fmt 15 7F000000",
                            }));
}

// Without a painter of its own the overlay draws on the installed canvas: frames of both sets,
// the grey cover and its texts, measured by the canvas.
TEST_F(TutorialTest, TheDefaultPainterDrawsOnTheCanvas) {
    manager->setPainter(nullptr);
    // For the one-letter texts below these glyph sizes measure 100 x 40, as the recording painter
    // did, so the boxes are the same as in the test above.
    canvas.glyphWidth = 100;
    canvas.glyphHeight = 40;
    start("<Hallo><Text> \"t\" </Text><Grau> \"0\" </Grau></Hallo>\r\n"
          "<Rect><Pos> \"0.1\" \"0.1\" \"0.2\" \"0.2\" </Pos><Text> \"r\" </Text></Rect>\r\n");
    manager->update(0.5); // alpha 127
    canvas.lines.clear();
    manager->draw();
    EXPECT_EQ(canvas.lines, (std::vector<std::string>{
                                "frame 100 110 900 690 corner 50 FFFFFFFF FFFFFFFF",
                                "text Tutorial [t] 150 160 850 640 fmt 15 7F000000",
                            }));
    manager->onClick();
    canvas.lines.clear();
    manager->draw();
    EXPECT_EQ(canvas.lines, (std::vector<std::string>{
                                "frame3 320 70 480 170 corner 20 FFFFFFFF",
                                "text Tutorial [r] 340 90 460 150 fmt 15 7F000000",
                            }));
}

// ---- the sample data and the hub -----------------------------------------------------------------

TEST_F(TutorialTest, TheHubMakesOneOverlayAtEachReset) {
    EngineLinks links;
    linkTutorialManager(links);
    // The links have to be set before the reset, which makes the overlay through them.
    Engine::setLinks(links);
    Engine* hub = Engine::getInstance();
    hub->resetTutorialOverlay();
    TutorialManager* first = hub->getTutorialManager();
    ASSERT_NE(first, nullptr);
    // The loaded dialog marks the first overlay. Comparing addresses would prove nothing, since a
    // new object may get the place of the old one; an empty dialog list does.
    first->loadAll(&screen, tutorialFile("<a><Hallo></Hallo></a>"));
    hub->resetTutorialOverlay();
    ASSERT_NE(hub->getTutorialManager(), nullptr);
    EXPECT_TRUE(hub->getTutorialManager()->getDialogs().empty());
}

} // namespace
