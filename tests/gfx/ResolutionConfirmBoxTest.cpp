/*
 * Drives the resolution confirmation box on a hand-moved clock and checks both the lines it draws
 * and the answer it gives: -1 while undecided, 1 for yes, 0 for no. The helper moves the clock,
 * ticks the hub's timer and only then draws, so the countdown here advances frame by frame, while
 * a click changes the answer without a frame. Each test starts the device before it makes a box.
 */
#include "gfx/ResolutionConfirmBox.h"
#include "core/FrameTimer.h"
#include "gfx/GfxTestSupport.h"
#include "support/RecordingCanvas.h"

namespace {

class ConfirmBoxTest : public gfxtest::GfxTest {
protected:
    /// One frame of ms milliseconds on the hub's timer, then the box's draw.
    void frame(ResolutionConfirmBox& box, double ms) {
        platform::manualClock().advanceMillis(ms);
        Engine::getInstance()->getFrameTimer()->tick();
        canvas.lines.clear();
        // The device installs its own canvas when it is created; the test records instead.
        setActiveCanvas(&canvas);
        box.draw();
    }
    testsupport::RecordingCanvas canvas{1024, 768};
};

TEST_F(ConfirmBoxTest, CountsDownOnScaledTimeAndAnswersNoWhenTimeIsUp) {
    startDevice();
    ResolutionConfirmBox box(307, 230, 716, 537);
    frame(box, 16);
    const std::vector<std::string> expected = {
        "frame 307 230 716 537 corner 20 FFFFFFFF FFFFFFFF",
        "text Tutorial [You have changed the Resolution! \n\n Klick 'Yes' if you want to keep it.\n\n\n "
        "Changes "
        "will be undone in 14 seconds.] 327 250 696 517 fmt 15 FF000000",
        "frame 552 475 675 506 corner 20 FFFFFFFF FFFFFFFF",
        "text Tutorial [Yes!] 552 475 675 506 fmt 5 FF000000",
        "frame 347 475 470 506 corner 20 FFFFFFFF FFFFFFFF",
        "text Tutorial [No!] 347 475 470 506 fmt 5 FF000000",
    };
    EXPECT_EQ(canvas.lines, expected);
    EXPECT_EQ(box.getResult(), -1);

    Engine::getInstance()->getFrameTimer()->setPaused(true);
    frame(box, 20000);
    EXPECT_EQ(box.getResult(), -1) << "the countdown stands still while paused";
    Engine::getInstance()->getFrameTimer()->setPaused(false);

    // 16 + 14000 ms leave 984 of the 15000, which the text cuts down to 0 seconds while the box
    // still waits; the next 984 ms bring the rest to exactly 0.
    frame(box, 14000);
    EXPECT_NE(canvas.lines[1].find("undone in 0 seconds"), std::string::npos) << canvas.lines[1];
    EXPECT_EQ(box.getResult(), -1);
    frame(box, 984);
    EXPECT_EQ(box.getResult(), 0) << "at 0 or less the previous mode comes back";
}

TEST_F(ConfirmBoxTest, ALaterClickOverwritesAnEarlierAnswer) {
    startDevice();
    ResolutionConfirmBox box(307, 230, 716, 537);
    const platform::Vec2 yes{600, 490};
    const platform::Vec2 no{400, 490};
    // The No button spans x 347 to 470 with its right edge excluded, so x 470 misses it and the
    // earlier 1 stays.
    const platform::Vec2 noEdge{470, 490};
    box.click(&yes);
    box.click(&noEdge);
    EXPECT_EQ(box.getResult(), 1);
    box.click(&no);
    EXPECT_EQ(box.getResult(), 0);
    box.click(nullptr);
    EXPECT_EQ(box.getResult(), 0);
}

} // namespace
