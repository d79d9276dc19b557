#pragma once
// The box that asks, after a display-mode change, whether to keep the new mode: "Yes!" keeps it,
// "No!" or 15 seconds of scaled frame time undo it. Created and deleted by the Direct3D wrapper;
// drawn by the front end; the main loop applies the answer. Main thread only.
#include "platform/base/Types.h"

class APIGlobals;

class ResolutionConfirmBox {
public:
    /// Lays out the buttons inside the box; countdown 15 s, no answer yet.
    ResolutionConfirmBox(int left, int top, int right, int bottom);

    /// Counts down by the frame time, draws the frames, and answers 0 once the time is up.
    void draw();
    /// Answers 1 or 0 when the point lies strictly inside "Yes!" or "No!".
    void click(const platform::Vec2* mouse);
    /// -1 while unanswered, 1 keep, 0 undo.
    int getResult() const { return result; }
    double getCountdown() const { return countdown; }
    platform::Rect getBox() const { return box; }
    platform::Rect getYes() const { return yes; }
    platform::Rect getNo() const { return no; }

private:
    double countdown = 15.0;
    platform::Rect box;
    platform::Rect yes;
    platform::Rect no;
    APIGlobals* globals = nullptr;
    int result = -1;
};
