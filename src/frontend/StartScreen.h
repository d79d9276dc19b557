#pragma once
// A temporary front-end screen that stands in until the main menu exists: it shows the splash
// picture inside a frame of the global resources and does nothing else. The window's close
// button ends the program through the shell. Replaced, not extended, by the main menu.
#include "core/FrontEnd.h"

class Textur;

class StartScreen final : public FrontEnd {
public:
    StartScreen();
    ~StartScreen() override = default;

    void update() override {}
    /// Clears, draws the picture and the frame, presents.
    void render() override;
    void buildMenu(int) override {}

    int getFramesDrawn() const { return framesDrawn; }

private:
    Textur *picture = nullptr;
    int framesDrawn = 0;
};
