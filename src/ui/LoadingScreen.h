#pragma once
// The loading screen: while a screen loads, the main loop does not run, so each step of the
// loader draws and presents one whole frame of its own: the background picture scaled to the back
// buffer, the progress bar (an empty bar with the full bar drawn over it up to the progress) and a
// caption under the bar. All pictures are regions of one sheet, which the creator owns.
// Drawn on the active canvas. Main thread only.
#include "ui/GuiElement.h"

#include <string>

class Textur;

class LoadingScreen {
public:
    /// sheet: not owned (may be null: no pictures). corner: a region drawn at the top-right
    /// corner, or null for none.
    LoadingScreen(Textur* sheet, int bgLeft, int bgTop, int bgRight, int bgBottom, int frameLeft,
                  int frameTop, int frameRight, int frameBottom, int fillLeft, int fillTop, int fillRight,
                  int fillBottom, int totalSteps, const ScreenRect* corner = nullptr);

    /// caption = text; one frame is rendered; then progress += increment. The bar thus shows the
    /// progress reached before the step that the caption names.
    void step(int increment, const std::string& text);
    /// One whole frame: background, bar at progress / totalSteps (empty for a total of 0 or
    /// less), caption, corner; presented.
    void render();
    /// The frame without caption and corner, the bar at ratio.
    void renderRatio(double ratio);
    void addProgress(int n) { progress += n; }
    void reset() {
        totalSteps = 0;
        progress = 0;
    }
    void setTotalSteps(int n) { totalSteps = n; }
    int getProgress() const { return progress; }
    int getTotalSteps() const { return totalSteps; }

private:
    void drawBackgroundAndBar(double ratio);

    Textur* sheet = nullptr;
    int totalSteps = 0;
    int progress = 0;
    ScreenRect background;
    ScreenRect barFrame;
    ScreenRect barFill;
    ScreenRect corner;
    std::string caption;
};
