/*
 * Runs LoadingScreen against a RecordingCanvas, which notes each drawing call as a line of text,
 * and compares those lines with the expected frame. Progress comes from step, which also presents
 * a frame, or from addProgress followed by render.
 */
#include "ui/LoadingScreen.h"
#include "support/RecordingCanvas.h"

#include <gtest/gtest.h>

namespace {

// A made-up address that merely identifies the sheet in the recorded lines; it must never be
// dereferenced.
Textur* const kSheet = reinterpret_cast<Textur*>(0x1000);

// Three source rectangles follow the sheet, each as left, top, right, bottom: the background, the
// bar and its fill.
LoadingScreen splash(int total) {
    return LoadingScreen(kSheet, 0, 0, 1024, 768, 250, 769, 780, 834, 250, 835, 780, 900, total);
}

TEST(LoadingScreen, EachStepPresentsAFrameWithTheProgressBeforeIt) {
    testsupport::RecordingCanvas canvas(1024, 768);
    LoadingScreen screen = splash(25);
    for (int i = 0; i < 5; ++i)
        screen.step(1, "");
    // Dropping the first five frames leaves the sixth. It is drawn at progress 5 of 25, so the
    // fill is 530 * 5 / 25 = 106 wide and ends at 356; the counter moves to 6 afterwards.
    canvas.lines.clear();
    screen.step(1, "Lade Level");
    EXPECT_EQ(screen.getProgress(), 6);
    const std::vector<std::string> expected = {
        "begin FFFFFFFF",
        "sprite 0x1000 src 0 0 1024 768 scale 1.0000 1.0000 at 0.00 0.00 colour FFFFFFFF",
        "sprite 0x1000 src 250 769 780 834 scale 1.0000 1.0000 at 247.00 690.00 colour FFFFFFFF",
        "sprite 0x1000 src 250 835 356 900 scale 1.0000 1.0000 at 247.00 690.00 colour FFFFFFFF",
        "halo Mini [Lade Level] 312 680 712 768 r 3.0 10 2 fmt 5 20FFFFFF",
        "text Mini [Lade Level] 312 680 712 768 fmt 5 FF000000",
        "present",
    };
    EXPECT_EQ(canvas.lines, expected);
}

TEST(LoadingScreen, ScalesWithTheBackBuffer) {
    // The scales are 1280 / 1024 and 1024 / 768, which move the bar from (247, 690) to (308.75,
    // 920). The corner picture keeps its size and sits at 1280 - 100.
    testsupport::RecordingCanvas canvas(1280, 1024);
    ScreenRect corner(0, 0, 100, 50);
    LoadingScreen withCorner(kSheet, 0, 0, 1024, 768, 250, 769, 780, 834, 250, 835, 780, 900, 2, &corner);
    withCorner.step(1, "");
    const std::vector<std::string> expected = {
        "begin FFFFFFFF",
        "sprite 0x1000 src 0 0 1024 768 scale 1.2500 1.3333 at 0.00 0.00 colour FFFFFFFF",
        "sprite 0x1000 src 250 769 780 834 scale 1.2500 1.3333 at 308.75 920.00 colour FFFFFFFF",
        "sprite 0x1000 src 0 0 100 50 scale 1.0000 1.0000 at 1180.00 0.00 colour FF000000",
        "present",
    };
    EXPECT_EQ(canvas.lines, expected) << "no fill at progress 0, no caption when empty";
}

TEST(LoadingScreen, FillStaysWithinTheBarForAnyTotal) {
    struct Case {
        int total, progress;
        const char* fill; // the fill's source, or "" for none
    };
    // Half of 530 is 265, hence 250 + 265 = 515. Too much progress stops at 780, and a total or
    // progress below zero draws no fill, nor does a total of 0.
    const Case cases[] = {
        {0, 3, ""}, {-4, 3, ""}, {4, 2, "src 250 835 515 900"}, {4, 9, "src 250 835 780 900"}, {4, -2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total * 100 + c.progress);
        testsupport::RecordingCanvas canvas(1024, 768);
        LoadingScreen screen = splash(c.total);
        screen.addProgress(c.progress);
        screen.render();
        std::vector<std::string> fills;
        for (const std::string& l : canvas.linesStarting("sprite"))
            if (l.find("src 250 835") != std::string::npos)
                fills.push_back(l.substr(l.find("src"), 19));
        EXPECT_EQ(fills, c.fill[0] ? std::vector<std::string>{c.fill} : std::vector<std::string>{});
    }
}

} // namespace
