#pragma once
// A temporary front-end screen that stands in until the main menu exists: the splash picture
// inside a frame of the global resources, with one window of buttons built on the screen base.
// The buttons have nine-part frames, a hover highlight that fades in and out and a glint
// animation while hovered; a left click on one logs its element id on the menu channel. It also
// draws the display-mode box on top while one is open, plays the click sound on every left press
// and loops the music track at the music volume. Replaced, not extended, by the main menu.
#include "core/FrontEnd.h"
#include "core/MyControl.h"
#include "gfx/MyPostEffectManager.h"
#include "ui/GUIDrawKlasse.h"

#include <memory>

class AnimationManager;
class Background;
class Dialog;
class Node;
class PartikelManager;
class Textur;

class StartScreen final : public FrontEnd, public GUIDrawKlasse, public MyControl, public PostEffectScene {
public:
    /// Installs the device's canvas, loads the picture and the hover animation, builds window 0.
    StartScreen();
    ~StartScreen() override;

    /// Hover fades and the window's alpha and animations; the click for each new left press; the
    /// music restarted at its end and set to the music volume.
    void update() override;
    /// Clears, draws the picture, the frame, the window and the display-mode box, presents.
    void render() override;
    /// Rebuilds the window for the current back-buffer size; shows window 0.
    void buildMenu(int window) override;

    /// Input receiver calls: moves hover; a left press plays the click, logs its position and goes
    /// through the tutorial overlay to the buttons; pressed keys are logged.
    void mouseMove(InputState* state) override;
    void mouseLDown(InputState* state) override;
    void keyDown(InputState* state) override;
    void focusLost() override {}

    /// The scene behind the window: the backdrop (through the post-effect chain when it runs).
    void drawScene() override;

    /// The pointer moved: finds the hovered element.
    void mouseMove(float x, float y);
    /// A left press: the hit element's id is logged ("StartScreen::mouseLDown   Klick auf Element
    /// <id>"); answers the id, or -1 when no button was hit.
    int mouseLDown(float x, float y);

    /// Paints a button: its frame, its highlight by the hover record's fade, the glint, the label.
    void drawElement2(GuiElement* element, GuiRect* rect, ScreenRect* source) override;

    int getFramesDrawn() const { return framesDrawn; }

    /// The button ids and labels of window 0.
    static constexpr int kFirstButton = 1;
    static constexpr int kButtonCount = 3;

private:
    Textur* picture = nullptr;
    std::unique_ptr<AnimationManager> animations;
    /// The living backdrop and the story that the first button plays.
    std::unique_ptr<Background> background;
    std::unique_ptr<Node> menuTree;
    std::unique_ptr<Dialog> dialog;
    /// The blur that the second button fades in and out behind the window, and the light that
    /// follows the mouse while L is on; both owned by the chain while in it.
    MyPostEffect* blur = nullptr;
    MyPostEffect* light = nullptr;
    /// The burst that a clicked button gives off.
    std::unique_ptr<PartikelManager> partikel;
    std::vector<std::unique_ptr<Animation>> hoverAnimations;
    int framesDrawn = 0;
};
