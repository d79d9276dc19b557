// The menu's six windows built in code for a design screen of 1024 x 768 and placed on the real
// back buffer by fractions and anchors; the window switch with its tutorial dialog; the left
// press up to the element id, and the clicks of the main, help and credits windows.
#include "core/DSound.h"
#include "core/Engine.h"
#include "core/InputState.h"
#include "core/Logger.h"
#include "core/ProfilManager.h"
#include "frontend/MainMenu.h"
#include "gfx/Canvas.h"
#include "gfx/GameFiles.h"
#include "gfx/MyGlobals.h"
#include "gfx/Textur.h"
#include "platform/window/WindowSystem.h"
#include "ui/Background.h"
#include "ui/TutorialManager.h"

#include <algorithm>

namespace {

// Builds the menu's windows as element trees, switches between them and routes each left press to
// its action. buildMenu() replaces everything, using pictures from loadTextures() and the current
// canvas size, so it has to run again after either changes. Windows own their elements; the menu
// keeps raw pointers to a few buttons, which elementDeleted() clears. mouseLDown() resolves the
// hovered element to an id, lets a running tutorial dialog take the press first, then tries the
// window table, its own switch, profileClick() and optionClick() in turn.
constexpr const char* kMenuFile = "Menu\\Menu.cfg";
constexpr const char* kTutorialFile = "Menu\\Tutorial.cfg";

// Read anew on each call, so windows built after a resolution change get the new size.
int W() {
    return canvasWidth();
}
int H() {
    return canvasHeight();
}
// (int)(W x f) and (int)(H x f).
int fw(double f) {
    // Truncates: 1024 * 0.225 = 230.4 gives 230 pixels.
    return int(W() * f);
}
int fh(double f) {
    // On a height of 768, 0.075 gives 57.6 and so 57 pixels.
    return int(H() * f);
}

constexpr GuiAnchor centredAt(double fx, double fy) {
    return GuiAnchor{8, fx, fy};
}
// Only the horizontal fraction varies. The vertical distance comes from the caller's designY, such
// as -1 or -40.
constexpr GuiAnchor bottomCentredAt(double fx) {
    return GuiAnchor{6, fx, 0.5};
}

/// The buttons whose press does nothing but open a window.
constexpr struct {
    // Compared with the hovered element's id in mouseLDown().
    int button;
    int window;
} kWindowButtons[] = {
    {MainMenuButton::kProfiles, MainMenuWindow::kProfileList},
    {MainMenuButton::kHelp, MainMenuWindow::kHelp},
    {MainMenuButton::kOptions, MainMenuWindow::kOptions},
    {MainMenuButton::kCredits, MainMenuWindow::kCredits},
    {MainMenuButton::kCreditsBack, MainMenuWindow::kMainMenu},
    {MainMenuButton::kHelpBack, MainMenuWindow::kMainMenu},
};

} // namespace

// ---- element building ----------------------------------------------------------------------------

Textur* MainMenu::menuTexture(int index) const {
    // Gives null for an index outside the table, and for every index after freeResources() has
    // emptied it.
    return index >= 0 && std::size_t(index) < menuTextures.size() ? menuTextures[std::size_t(index)]
                                                                  : nullptr;
}

// Scales each axis on its own: a part of 200 x 80 on a 1280 x 960 screen becomes 250 x 100. On a
// screen of another shape the part is stretched.
void MainMenu::scaledPartSize(int index, int& width, int& height) const {
    if (const Textur* part = menuTexture(index)) {
        const platform::Rect r = part->getRect();
        width = int((r.right - r.left) * W() / 1024.0);
        height = int((r.bottom - r.top) * H() / 768.0);
        return;
    }
    // A missing part would leave a button of no size that nobody can click.
    width = fw(0.225);
    height = fh(0.075);
}

// Gathers the pieces of one element and hands ownership to the caller, which passes it on through
// addChild() or setWindow(). key names the caption text and may be null, as for slots and value
// labels.
std::unique_ptr<GuiElement> MainMenu::makeElement(int id, const char* key, Textur* face, Textur* hover,
                                                  int width, int height, GuiAnchor anchor, int designX,
                                                  int designY, GuiDrawOp draw) {
    const GuiElementDesc desc(id, nullptr, key, face, hover);
    const GuiRect rect(designX, designY, width, height, false);
    // The source is the face's own cut within its sheet; an element without a face takes the whole
    // screen size instead.
    const ScreenRect source = face ? ScreenRect(face->getRect()) : ScreenRect(0, 0, W(), H());
    const GuiBehaviour behaviour(this, draw, true, true, 0.5, 0.5, true);
    return std::make_unique<GuiElement>(&desc, &rect, &source, &behaviour, &anchor, "", GuiBorder{0, 0},
                                        GuiBorder{0, 0});
}

// Sized from the long button's picture part, unlike the buttons that use fixed screen fractions.
std::unique_ptr<GuiElement> MainMenu::makeBackButton(int id, double fx, int designY) {
    Textur* lang = menuTexture(MenuTexture::kLongButton);
    int w = 0;
    int h = 0;
    scaledPartSize(MenuTexture::kLongButton, w, h);
    // The literal is split because a hex escape takes in every hex digit that follows: unsplit,
    // the C after \xDC would become part of the character code.
    return makeElement(id,
                       "ZUR\xDC"
                       "CK_BUTTON", // ZURÜCK_BUTTON
                       lang, lang, w, h, bottomCentredAt(fx), 0, designY);
}

void MainMenu::buildNewProfileWindow() {
    using namespace MainMenuButton;
    Textur* lang = menuTexture(MenuTexture::kLongButton);
    auto root = makeElement(kNewRoot, "PROFILANLEGEN_FENSTER", menuTexture(MenuTexture::kWindow), nullptr,
                            W(), H(), centredAt(0.5, 0.5));
    // Rows lie 0.1 of the height apart and buttons are 0.075 tall, which leaves a gap of 0.025. In
    // the bottom row the widths of 0.225 around 0.15, 0.5 and 0.85 do not touch.
    const int w = fw(0.225);
    const int h = fh(0.075);
    root->addChild(makeElement(kCancel, "ABBRECHEN_BUTTON", lang, lang, w, h, centredAt(0.15, 0.9)));
    root->addChild(makeElement(kCreate, "FERTIG", lang, lang, w, h, centredAt(0.85, 0.9)));
    // The name field has no caption key and no hover picture, and is drawn by its own draw method.
    root->addChild(makeElement(kNameField, nullptr, lang, nullptr, w, h, centredAt(0.5, 0.6), 0, 0,
                               &GUIDrawKlasse::drawElement3));
    root->addChild(makeElement(kTutorial, "TUTORIAL", lang, lang, w, h, centredAt(0.5, 0.7)));
    root->addChild(makeElement(kEasy, "LEICHT", lang, lang, w, h, centredAt(0.5, 0.8)));
    root->addChild(makeElement(kNormal, "NORMAL", lang, lang, w, h, centredAt(0.5, 0.9)));
    // The window list takes over the tree, so root is empty after this line.
    setWindow(MainMenuWindow::kNewProfile, std::move(root));
}

void MainMenu::buildMainWindow() {
    using namespace MainMenuButton;
    auto root = makeElement(kMainRoot, nullptr, nullptr, nullptr, W(), H(), centredAt(0.5, 0.5));
    // Caption-only buttons over the background, each as large as its picture part.
    struct Entry {
        int id;
        const char* key;
        // Used only to work out the size; the element gets no face from it.
        int part;
        double fx;
        double fy;
    };
    // The positions mirror each other around the middle: 0.365 and 0.635 lie 0.135 to either side,
    // 0.23 and 0.77 lie 0.27.
    constexpr Entry entries[] = {
        {kStart, "START_BUTTON", MenuTexture::kStart, 0.5, 0.19},
        {kProfiles, "PROFIL_BUTTON", MenuTexture::kProfiles, 0.365, 0.305},
        {kOptions, "OPTIONEN_BUTTON", MenuTexture::kOptions, 0.635, 0.305},
        {kHelp, "HILFE_BUTTON", MenuTexture::kHelp, 0.77, 0.42},
        {kCredits, "CREDITS_BUTTON", MenuTexture::kCredits, 0.23, 0.42},
        {kQuit, "BEENDEN_BUTTON", MenuTexture::kQuit, 0.5, 0.42},
    };
    for (const Entry& e : entries) {
        int w = 0;
        int h = 0;
        scaledPartSize(e.part, w, h);
        root->addChild(makeElement(e.id, e.key, nullptr, nullptr, w, h, centredAt(e.fx, e.fy)));
    }
    setWindow(MainMenuWindow::kMainMenu, std::move(root));
}

// The panel covers 0.8 of each axis, 819 x 614 pixels at 1024 x 768, with the back button as its
// only child.
void MainMenu::buildCreditsWindow() {
    using namespace MainMenuButton;
    auto root = makeElement(kCreditsRoot, "CREDITS_FENSTER", menuTexture(MenuTexture::kHelpWindow), nullptr,
                            fw(0.8), fh(0.8), centredAt(0.5, 0.5));
    root->addChild(makeBackButton(kCreditsBack, 0.5, -1));
    setWindow(MainMenuWindow::kCredits, std::move(root));
}

void MainMenu::buildHelpWindow() {
    using namespace MainMenuButton;
    Textur* kurz = menuTexture(MenuTexture::kShortButton);
    // Both pointers start empty, so they never refer to the arrows of an earlier help window while
    // this one is built.
    helpLeft = nullptr;
    helpRight = nullptr;
    auto root = makeElement(kHelpRoot, nullptr, menuTexture(MenuTexture::kWindow), nullptr, W(), H(),
                            centredAt(0.5, 0.5));
    // The panel sits between root and buttons, so the back button and the arrows are children of
    // the panel, not of the screen-sized root.
    auto panel = makeElement(kHelpPanel, "HILFE_FENSTER", menuTexture(MenuTexture::kHelpWindow), nullptr, W(),
                             fh(0.82), centredAt(0.5, 0.5));
    int kw = 0;
    int kh = 0;
    scaledPartSize(MenuTexture::kShortButton, kw, kh);
    panel->addChild(makeBackButton(kHelpBack, 0.5, -1));
    // addChild() returns the raw pointer that updateHelpArrows() uses later; the tree stays the
    // owner.
    helpLeft = panel->addChild(
        makeElement(kHelpLeft, "LEFT_BUTTON", kurz, kurz, kw, kh, bottomCentredAt(0.325), 0, -1));
    helpRight = panel->addChild(
        makeElement(kHelpRight, "RIGHT_BUTTON", kurz, kurz, kw, kh, bottomCentredAt(0.675), 0, -1));
    // Moving the panel moves only its ownership, so helpLeft and helpRight still point at the same
    // elements.
    root->addChild(std::move(panel));
    setWindow(MainMenuWindow::kHelp, std::move(root));
}

void MainMenu::buildOptionsWindow() {
    using namespace MainMenuButton;
    Textur* lang = menuTexture(MenuTexture::kLongButton);
    Textur* kurz = menuTexture(MenuTexture::kShortButton);
    auto root = makeElement(kOptionsRoot, "OPTIONEN_BUTTON", nullptr, nullptr, W(), H(), centredAt(0.5, 0.5));
    root->addChild(makeBackButton(kOptionsBack, 0.1, -40));
    // Taken from the height for both sides, which keeps the arrow buttons square on any screen
    // shape.
    const int arrow = fh(0.075);
    const int h = fh(0.075);
    root->addChild(makeElement(kModeLabel, nullptr, lang, nullptr, fw(0.225), h, centredAt(0.5, 0.6)));
    root->addChild(makeElement(kModeLeft, "LEFT_BUTTON", kurz, kurz, arrow, arrow, centredAt(0.35, 0.6)));
    root->addChild(makeElement(kModeRight, "RIGHT_BUTTON", kurz, kurz, arrow, arrow, centredAt(0.65, 0.6)));
    // Each volume row has its arrows 0.125 to either side of the label: 0.175 and 0.425 around 0.3
    // here, and the same pattern 0.4 further right for the music.
    root->addChild(makeElement(kSoundLabel, nullptr, lang, nullptr, fw(0.175), h, centredAt(0.3, 0.7)));
    root->addChild(makeElement(kSoundDown, "LEFT_BUTTON", kurz, kurz, arrow, arrow, centredAt(0.175, 0.7)));
    root->addChild(makeElement(kSoundUp, "RIGHT_BUTTON", kurz, kurz, arrow, arrow, centredAt(0.425, 0.7)));
    root->addChild(makeElement(kMusicLabel, nullptr, lang, nullptr, fw(0.175), h, centredAt(0.7, 0.7)));
    root->addChild(makeElement(kMusicDown, "LEFT_BUTTON", kurz, kurz, arrow, arrow, centredAt(0.575, 0.7)));
    root->addChild(makeElement(kMusicUp, "RIGHT_BUTTON", kurz, kurz, arrow, arrow, centredAt(0.825, 0.7)));
    // Both display state buttons use drawElement3 in place of the default draw method.
    root->addChild(makeElement(kWindowed, "FENSTER", lang, lang, fw(0.175), h, centredAt(0.5, 0.8), 0, 0,
                               &GUIDrawKlasse::drawElement3));
    root->addChild(makeElement(kFullscreen, "VOLLBILD", lang, lang, fw(0.175), h, centredAt(0.5, 0.9), 0, 0,
                               &GUIDrawKlasse::drawElement3));
    setWindow(MainMenuWindow::kOptions, std::move(root));
}

// Clears any kept pointer to the deleted element, so tests such as if (helpLeft) stay meaningful.
// A newly added button pointer has to join this list, or it would dangle after a rebuild.
void MainMenu::elementDeleted(GuiElement* element) {
    GUIDrawKlasse::elementDeleted(element);
    for (GuiElement** kept : {&quitButton, &deleteButton, &doneButton, &helpLeft, &helpRight})
        if (*kept == element)
            *kept = nullptr;
}

// ---- building and switching ----------------------------------------------------------------------

void MainMenu::buildMenu(int window) {
    // Rebuilds everything and then shows the given window; a negative number shows none.
    background = std::make_unique<Background>();
    background->loadFile(kMenuFile);
    engine->resetTutorialOverlay();
    // While this is null, showProfileList() skips its own dialog load. loadTutorialConfig() then
    // loads the dialogs once the windows exist, and before showWindow() asks for one.
    tutorialOverlay = nullptr;
    clearWindows();
    buildNewProfileWindow();
    buildMainWindow();
    buildCreditsWindow();
    buildHelpWindow();
    buildOptionsWindow();
    showProfileList();
    loadTutorialConfig();
    showWindow(window);
    updateResolutionText();
}

void MainMenu::showProfileList() {
    using namespace MainMenuButton;
    // The old window goes first, and elementDeleted() clears its three button pointers. hovered is
    // reset as well, since it may point into the deleted tree.
    setWindow(MainMenuWindow::kProfileList, nullptr);
    hovered = nullptr;
    Textur* lang = menuTexture(MenuTexture::kLongButton);
    auto root = makeElement(kProfileRoot,
                            "PROFILW\xC4"
                            "HLEN_FENSTER", // PROFILWÄHLEN_FENSTER
                            menuTexture(MenuTexture::kWindow), nullptr, W(), H(), centredAt(0.5, 0.5));
    const int w = fw(0.2);
    const int h = fh(0.075);
    auto del = makeElement(kDelete, "DELETE_BUTTON", lang, lang, w, h, centredAt(0.15, 0.8));
    auto done = makeElement(kProfileDone, "FERTIG", lang, lang, w, h, centredAt(0.85, 0.8));
    auto quit = makeElement(kProfileQuit, "BEENDEN_BUTTON", lang, lang, w, h, centredAt(0.85, 0.9));
    // Delete and done need an active profile; quit is offered only without one.
    const bool active = profiles->getActiveProfil() != nullptr;
    done->getBehaviour().visible = active;
    del->getBehaviour().visible = active;
    quit->getBehaviour().visible = !active;
    // The pointers are kept so that visibility can be changed later without building the list
    // again.
    deleteButton = root->addChild(std::move(del));
    doneButton = root->addChild(std::move(done));
    quitButton = root->addChild(std::move(quit));
    // The four slots take consecutive ids from kFirstSlot, which profileClick() subtracts again to
    // get the profile number. Slot 2 lies at 0.6 + 2 / 10.0 = 0.8 of the height.
    for (int i = 0; i < 4; ++i)
        root->addChild(
            makeElement(kFirstSlot + i, nullptr, lang, lang, fw(0.26), h, centredAt(0.5, 0.6 + i / 10.0)));
    setWindow(MainMenuWindow::kProfileList, std::move(root));
    // The elements are new, so a dialog loaded for the old list has to be loaded again.
    if (tutorialOverlay)
        tutorialOverlay->loadDialogNumber(this, loadGameTree(kTutorialFile), 0);
}

// The window number is also the dialog number, so both lists have to keep the same order.
void MainMenu::showWindow(int i) {
    if (i < 0)
        return;
    GUIDrawKlasse::showWindow(i);
    if (tutorialOverlay)
        tutorialOverlay->showDialogNumber(i, 0);
}

// The overlay is fetched again after the reset, because the pointer held before may no longer be
// valid.
void MainMenu::loadTutorialConfig() {
    engine->resetTutorialOverlay();
    tutorialOverlay = engine->getTutorialManager();
    if (tutorialOverlay)
        tutorialOverlay->loadAll(this, loadGameTree(kTutorialFile));
}

void MainMenu::clearTutorial() {
    engine->resetTutorialOverlay();
    tutorialOverlay = nullptr;
}

// Pages run from 0 to 4: the first hides the left arrow, the last hides the right one, and those
// between show both. Either pointer may be null when no help window exists.
void MainMenu::updateHelpArrows() {
    const bool left = helpPage > 0;
    const bool right = helpPage < 4;
    if (helpLeft)
        helpLeft->getBehaviour().visible = left;
    if (helpRight)
        helpRight->getBehaviour().visible = right;
}

// ---- the left press ------------------------------------------------------------------------------

void MainMenu::mouseLDown(InputState* state) {
    using namespace MainMenuButton;
    // A new press lets the cursor animate again after an options change had locked it.
    pressLock = false;
    // The click sounds for every left press, even one that hits no element.
    if (DSound* sound = engine->getDSound(); sound && globals)
        sound->playSound(globals->clickSound);
    const platform::Vec2 at = state->getPosition();
    if (!mouseHit(at.x, at.y) || !hovered)
        return;
    // Copied now, because the actions below can delete the hovered element, for example when the
    // profile list is rebuilt.
    const int id = hovered->getDesc().id;
    // While a tutorial dialog runs, only its unlocked target works; every other press goes to it,
    // also during the dialog's closing fade, when the button under it must not act yet.
    if (tutorialOverlay && tutorialOverlay->getRunning() && tutorialOverlay->getButtonId() != id) {
        tutorialOverlay->onClick();
        return;
    }
    // The step's own target acts, and the step is done with it: it moves on before the press
    // acts, so a window the press opens starts its own dialog instead of finding this one still
    // running (and the player's next press is not spent on closing a box left behind).
    if (tutorialOverlay && tutorialOverlay->getRunningStep()) {
        tutorialOverlay->onClick();
        // After its last step a dialog can still be running without a current step; clearing it
        // leaves the next press free for the menu.
        if (tutorialOverlay->getRunning() && !tutorialOverlay->getRunning()->getCurrentStep())
            tutorialOverlay->clear();
    }
    // The table comes before the switch, so a button listed in it never reaches the handlers
    // below.
    for (const auto& opens : kWindowButtons)
        if (opens.button == id) {
            showWindow(opens.window);
            return;
        }
    switch (id) {
    // startGame() deletes the windows and the hovered element with them, so the press has to end
    // right after it.
    case kStart:
        // The game screen needs an active profile.
        if (profiles->getActiveProfil())
            startGame();
        else
            showWindow(MainMenuWindow::kProfileList);
        return;
    case kHelpLeft:
        // The clamps hold the page within 0 to 4 even if an arrow is pressed at either end.
        helpPage = std::max(helpPage - 1, 0);
        updateHelpArrows();
        return;
    case kHelpRight:
        helpPage = std::min(helpPage + 1, 4);
        updateHelpArrows();
        return;
    case kQuit:
        engine->setRunning(false);
        return;
    case kUpdatePage: {
        // The address is a setting ("ANWENDUNG" / "UPDATE_PAGE" of the settings file).
        const std::string page = globals ? globals->updatePage : std::string();
        // An empty address and a failed opening are each logged; success stays silent.
        if (page.empty())
            logLine(9, 0,
                    "MainMenu::mouseLDown   Keine Update-Seite: UPDATE_PAGE fehlt im Abschnitt ANWENDUNG "
                    "der Einstellungen");
        else if (!platform::window::windowSystem().openUrl(page))
            logLine(9, 0, std::string("MainMenu::mouseLDown   Seite nicht ge\xF6") + "ffnet: " + page);
        return;
    }
    default:
        break;
    }
    // profileClick() reports whether it knew the id. What is left goes to optionClick(), whose
    // result is not needed because nothing comes after it.
    if (profileClick(id, state))
        return;
    optionClick(id);
}

// A right press also animates the cursor, so it lifts the lock just as a left press does.
void MainMenu::mouseRDown(InputState*) {
    pressLock = false;
}
