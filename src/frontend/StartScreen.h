#pragma once
// A temporary front-end screen that stands in until the main menu exists: it shows the splash
// picture inside a frame of the global resources, plays the click sound on every left press and
// loops the music track at the music volume. The window's close button ends the program through
// the shell. Replaced, not extended, by the main menu.
#include "core/FrontEnd.h"

class Textur;

class StartScreen final : public FrontEnd {
public:
    StartScreen();
    ~StartScreen() override = default;

    /// Plays the click for each new left press, restarts the music at its end, sets its volume.
    void update() override;
    /// Clears, draws the picture and the frame, presents.
    void render() override;
    void buildMenu(int) override {}

    int getFramesDrawn() const { return framesDrawn; }

private:
    Textur* picture = nullptr;
    int framesDrawn = 0;
    int pressesSeen = 0;
};
