#pragma once
// The tutorial overlay: named dialogs of steps that grey the screen out, point an arrow at an
// element or an area, show a text box (alone or beside an avatar) and decide which clicks the
// screen underneath receives until each step is done. Dialogs are read from tutorial files
// (configuration trees: the root's children are dialogs, a dialog's children its steps), started
// by name, and remembered in the active profile's finished list, so a finished dialog is not shown
// again; a profile with the tutorial switched off sees none.
//
// A step that points at an element keeps the element's id and the screen it was loaded for, and
// looks the element up each time the step is set up, drawn or asked about a click: a window
// rebuilt under a running dialog leaves no dangling pointer, and a step whose element is gone
// behaves as a step without target.
//
// The hub owns the one overlay (Engine::getTutorialManager, recreated by resetTutorialOverlay,
// see linkTutorialManager). The front end calls update and draw once per frame after its screen;
// screens load dialogs, start them, ask checkClick before handling a left click and report
// accepted clicks with onClick. Main thread only.
//
// Sections: step and dialog | loading | starting and clicks | frame | drawing.
#include "core/Tween.h"
#include "ui/GuiElement.h"

#include <memory>
#include <string>
#include <vector>

class APIGlobals;
class Engine;
class GUIDrawKlasse;
class Node;
class ProfilManager;
class TexturenManager;
class Textur;
class TutorialPainter;
struct EngineLinks;

/// What a step waits for: any click (text), a click on an element, a click in an area, or an
/// avatar dialog that waits as a Button or Rect step would (its savedType).
namespace tutorialClick {
inline constexpr int kText = 0;
inline constexpr int kButton = 1;
inline constexpr int kRect = 2;
inline constexpr int kDialog = 3;
} // namespace tutorialClick

/// One step of a dialog.
struct TutorialStep {
    /// The element the step points at in screen's windows (the first with targetId, window order,
    /// depth first), or null: no target id, no screen, or no such element now.
    GuiElement* findTarget() const;

    /// Seconds to wait after an accepted click before the next step ("Timer").
    double timer = 0.0;
    /// An accepted click was seen and the timer is running down.
    bool pending = false;
    /// The screen is greyed out under the step ("Grau").
    bool grey = true;
    /// For a Dialog step: the click type it has as a Button or Rect step.
    int savedType = -1;
    std::string text;
    int clickType = tutorialClick::kText;
    /// The id of the element the step points at ("ID"), or -1.
    int targetId = -1;
    /// The screen whose windows hold the target (not owned).
    GUIDrawKlasse* screen = nullptr;
    /// Where arrow and text box go: 0 right of the target, 1 below, 3 above ("DIR").
    int dir = 0;
    bool lock = false;
    bool only = false;
    /// The running level goes on while this step shows ("Update"; TutorialManager::stepAllowsUpdate).
    bool update = false;
    /// Centre of a text step's box as fractions of the back buffer.
    platform::Vec2 textPos{0.5f, 0.5f};
    /// Centre of the avatar as fractions of the back buffer ("Avatar").
    platform::Vec2 avatarPos{0.0f, 0.5f};
    /// The area of a Rect step in back-buffer pixels ("Pos").
    ScreenRect rect;
};

/// A named sequence of steps; the first step is the current one.
class TutorialDialog {
public:
    TutorialDialog() = default;
    /// A copy: the name and a copy of every step.
    TutorialDialog(const TutorialDialog& other);
    TutorialDialog& operator=(const TutorialDialog&) = delete;

    /// The first step, or null when there is none.
    TutorialStep* getCurrentStep() const { return steps.empty() ? nullptr : steps.front().get(); }

    std::string name = "unknown";
    std::vector<std::unique_ptr<TutorialStep>> steps;
};

/// A value moved from start to target over a duration (the rules of Tween, on one double).
struct FadeTween {
    void update(double dt);
    /// Restarts from the current value towards t.
    void startTowards(double t);
    bool finished() const { return elapsed >= duration; }

    bool clamp = true;
    double exponent = 1.0;
    double start = 0.0;
    double current = 0.0;
    double target = 255.0;
    double elapsed = 0.0;
    double duration = 1.0;
};

class TutorialManager {
public:
    /// Takes the hub, the global resources and the profiles; requests "avatar" of "misc.prt"
    /// (search path "misc") and "arrow" and "black" of "menu.prt" (search path "menu") through a
    /// texture cache of its own and the global resources' archive (a missing part draws nothing).
    /// No dialogs; the canvas painter.
    TutorialManager();
    /// Deletes the texture cache (and so the parts) and every dialog.
    ~TutorialManager();
    TutorialManager(const TutorialManager&) = delete;
    TutorialManager& operator=(const TutorialManager&) = delete;

    // ---- loading
    /// Every child of root becomes a dialog, appended in order. Null root: nothing.
    void loadAll(GUIDrawKlasse* screen, std::unique_ptr<Node> root);
    /// Discards the running dialog and loads the first child of root named name; a loaded dialog
    /// of that name is replaced (the new one goes to the end). Nothing is replaced when root has
    /// no such child.
    void loadDialog(GUIDrawKlasse* screen, std::unique_ptr<Node> root, const std::string& name);
    /// loadDialog with the number printed with "%d".
    void loadDialogNumber(GUIDrawKlasse* screen, std::unique_ptr<Node> root, int number);
    /// A dialog named after the node with one step per child; Pos areas are scaled by the back
    /// buffer's size now. The caller owns the result.
    std::unique_ptr<TutorialDialog> load(GUIDrawKlasse* screen, const Node* dialogNode) const;
    /// Every step of every dialog (and the running one) forgets the screen: call it before the
    /// screen goes. Its steps then behave as steps without target.
    void forgetScreen(const GUIDrawKlasse* screen);

    // ---- starting and clicks
    /// Starts the first loaded dialog of exactly that name unless one runs with a current step,
    /// the active profile has the tutorial off or has finished that dialog.
    void showDialog(const std::string& name);
    /// showDialog("%d" of number) when no dialog runs, not even one fading out.
    void showDialogNumber(int number, int unused = 0);
    /// What the screen does with a left click on the element of elementId at position (back-buffer
    /// pixels): -1 handle it as usual, 0 drop it, 1 report it with onClick and handle it as usual,
    /// 2 report it with onClick and nothing else.
    int checkClickAt(platform::Vec2 position, int elementId) const;
    /// checkClickAt with the mouse's position (any mouse record with getPosition()).
    template <class MouseRecord> int checkClick(const MouseRecord* mouse, int elementId) const {
        return checkClickAt(mouse ? mouse->getPosition() : platform::Vec2{-1.f, -1.f}, elementId);
    }
    /// The current step's target id; -1 without dialog, step or target, or when the step is locked.
    int getButtonId() const;
    /// False only while a dialog runs whose current (first) step has its "Update" flag cleared:
    /// the game screen then holds the running level still. True with no dialog or no steps.
    bool stepAllowsUpdate() const;
    /// The current step's target id when the step is only, else -1.
    int getOnlyButtonId() const;
    /// An accepted click: starts the step's timer, or goes to the next step.
    void onClick(int unused = 0);
    /// Removes the current step and sets up the next; after the last, fades out and records the
    /// dialog as finished in the active profile.
    void nextStep();
    /// Discards the running dialog at once; the fade runs towards 0 from where it stands.
    void clear();

    // ---- frame
    /// update(dt) with the hub's scaled frame time (0 while paused).
    void update();
    /// Advances the fade, the arrow's swing and a pending step's timer by dt seconds.
    void update(double dt);

    // ---- drawing
    /// The grey cover, the arrow, the avatar, the frames and the text of the current step.
    void draw();
    /// Replaces the painter (null: the canvas painter).
    void setPainter(std::unique_ptr<TutorialPainter> p);

    // ---- state, for the screens and tests
    TutorialDialog* getRunning() const { return running.get(); }
    /// The current step of the running dialog; null when none runs or it has no step left.
    TutorialStep* getRunningStep() const { return running ? running->getCurrentStep() : nullptr; }
    const std::vector<std::unique_ptr<TutorialDialog>>& getDialogs() const { return dialogs; }
    const ScreenRect& getTextBox() const { return textBox; }
    const Tween& getArrowPath() const { return arrowPath; }
    /// Whether the current step shows the arrow.
    bool showsArrow() const { return arrowPlaced; }
    const FadeTween& getFade() const { return fade; }
    Textur* getAvatar() const { return avatar; }
    Textur* getArrow() const { return arrow; }
    Textur* getBlack() const { return black; }

private:
    void setupStep();
    int clickFor(const TutorialStep& step, int type, platform::Vec2 position, int elementId) const;
    void drawArrow(const TutorialStep& step, unsigned alpha);
    void drawTextIn(const std::string& text, const platform::Rect& box, unsigned alpha);
    void drawAvatarBox(const TutorialStep& step, unsigned alpha);
    bool profileRefuses(const std::string& name) const;

    std::unique_ptr<TexturenManager> textures;
    Textur* avatar = nullptr;
    Textur* arrow = nullptr;
    Textur* black = nullptr;
    ProfilManager* profiles = nullptr;
    Engine* engine = nullptr;
    APIGlobals* globals = nullptr;
    std::vector<std::unique_ptr<TutorialDialog>> dialogs;
    std::unique_ptr<TutorialDialog> running;
    FadeTween fade;
    Tween arrowPath;
    /// Whether the current step placed the arrow's swing. A step that points at nothing (no
    /// target, no area) or in no known direction leaves the swing where the step before put it,
    /// so it shows no arrow rather than one at something else.
    bool arrowPlaced = false;
    ScreenRect textBox;
    std::unique_ptr<TutorialPainter> painter;
};

/// Installs in the hub's links how it creates the tutorial overlay (Engine::resetTutorialOverlay).
/// main.cpp calls it before the shell starts.
void linkTutorialManager(EngineLinks& links);
