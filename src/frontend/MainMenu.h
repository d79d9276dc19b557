#pragma once
// The front-end screen and the driver of every frame. The shell creates one MainMenu after the
// splash, calls update and render once per frame, buildMenu(2) after a reverted display change,
// and deletes it at shutdown. It shows the menus (profile list, new profile, main menu, help,
// options, credits) and owns the running game screen: it creates it when the player starts the
// game, steps and draws it while it runs, and deletes it when the game asks for the main menu.
//
// Menu and game never hold their pictures at the same time: the menu frees its pictures and
// windows before the game starts and loads them again when it comes back. Its texts and the cursor
// stay. While the game runs the menu is an inactive input receiver, so only the game gets input.
//
// Files: MainMenuFrame.cpp (construction, frame, swap with the game), MainMenuResources.cpp
// (pictures, texts), MainMenuWindows.cpp (windows, window switch, left press), MainMenuProfiles.cpp
// (profile clicks, name entry), MainMenuOptions.cpp (display mode, volumes), MainMenuDrawing.cpp
// (draw callbacks, tooltips, version line, screenshots). Logs on channel 9. Main thread only.
#include "core/FrontEnd.h"
#include "core/MyControl.h"
#include "frontend/MenuGame.h"
#include "gfx/ResetObjekt.h"
#include "ui/GUIDrawKlasse.h"

#include <memory>
#include <string>
#include <vector>

class AnimationManager;
class Background;
class Canvas;
class D3D;
class Engine;
class LoadingScreen;
class MyGlobals;
class MyPostEffect;
class Profil;
class ProfilManager;
class Textur;
class TexturenManager;
class TutorialManager;
struct Mouse;

/// The front end's windows (slots of the screen base; 6 to 20 stay empty).
namespace MainMenuWindow {
inline constexpr int kProfileList = 0;
inline constexpr int kNewProfile = 1;
inline constexpr int kMainMenu = 2;
inline constexpr int kHelp = 3;
inline constexpr int kOptions = 4;
inline constexpr int kCredits = 5;
inline constexpr int kSlots = 21;
} // namespace MainMenuWindow

/// The element ids of the front end's windows.
namespace MainMenuButton {
inline constexpr int kProfileRoot = 0;
inline constexpr int kProfileDone = 1;
inline constexpr int kDelete = 3;
inline constexpr int kProfileQuit = 4;
inline constexpr int kNewRoot = 5;
inline constexpr int kNameField = 6;
inline constexpr int kTutorial = 7;
inline constexpr int kEasy = 8;
inline constexpr int kNormal = 9;
inline constexpr int kCreate = 10;
inline constexpr int kCancel = 11;
inline constexpr int kMainRoot = 12;
inline constexpr int kProfiles = 13;
inline constexpr int kStart = 15;
inline constexpr int kHelp = 17;
inline constexpr int kOptions = 18;
inline constexpr int kCredits = 19;
inline constexpr int kQuit = 20;
inline constexpr int kCreditsRoot = 21;
inline constexpr int kCreditsBack = 22;
inline constexpr int kHelpPanel = 23;
inline constexpr int kHelpRoot = 24;
inline constexpr int kHelpBack = 26;
inline constexpr int kHelpLeft = 27;
inline constexpr int kHelpRight = 28;
inline constexpr int kOptionsRoot = 30;
inline constexpr int kModeLabel = 32;
inline constexpr int kModeRight = 33;
inline constexpr int kModeLeft = 34;
inline constexpr int kSoundLabel = 36;
inline constexpr int kSoundUp = 37;
inline constexpr int kSoundDown = 38;
inline constexpr int kMusicLabel = 40;
inline constexpr int kMusicUp = 41;
inline constexpr int kMusicDown = 42;
inline constexpr int kWindowed = 44;
inline constexpr int kFullscreen = 45;
inline constexpr int kOptionsBack = 46;
inline constexpr int kUpdatePage = 47;
inline constexpr int kFirstSlot = 200;
inline constexpr int kLastSlot = 300;
} // namespace MainMenuButton

/// The fixed indices of the menu's pictures (parts of "menu.prt").
namespace MenuTexture {
inline constexpr int kBatteryBar = 0;
inline constexpr int kBattery = 1;
inline constexpr int kShortButton = 2;
inline constexpr int kLongButton = 3;
inline constexpr int kCheckEmpty = 4;
inline constexpr int kCheckFull = 5;
inline constexpr int kWindow = 6;
inline constexpr int kHelpWindow = 7;
inline constexpr int kCopyright = 8;
inline constexpr int kStart = 9;
inline constexpr int kProfiles = 11;
inline constexpr int kOptions = 13;
inline constexpr int kHelp = 15;
inline constexpr int kCredits = 17;
inline constexpr int kQuit = 19;
inline constexpr int kCount = 21;
} // namespace MenuTexture

class MainMenu final : public FrontEnd, public MyControl, public GUIDrawKlasse, public ResetObjekt {
public:
    /// Registers with the device and the input service, creates the hub's glitter, loads the
    /// click sounds, the texts and the pictures, builds the windows, loads the menu tutorial,
    /// shows the first window by the profiles (main menu with an active profile, new profile when
    /// there is none yet, else the list) and starts the music.
    MainMenu();
    /// Ends a running game (which saves it) or writes the profile file, then frees everything.
    ~MainMenu() override;

    // ---- frame (MainMenuFrame.cpp)
    /// Menu hover fades and options, overlay, glitter, post effects or background, music restart,
    /// cursor press, then the game's step and its request to return.
    void update() override;
    /// The game or the menu, glitter, overlay, the display-mode box and the cursor; presented.
    void render() override;
    /// Replaces the menu by a new game screen; only the game receives input afterwards.
    void startGame();
    /// Deletes the game screen and rebuilds the menu on the main window.
    void backToMenu();
    /// The factory startGame uses (the real game screen unless a test sets another).
    void setGameFactory(MenuGameFactory factory) { gameFactory = std::move(factory); }

    // ---- resources (MainMenuResources.cpp)
    /// (Re)creates the texture manager, the loading screen, the cursor, the 21 pictures and the
    /// animation manager, with one loading frame per step.
    void loadTextures();
    /// Loads "Menu//sprache.lng", makes "ENGLISCH" active and keeps the menu's texts and labels.
    void loadTexts();
    /// Frees the texture manager with the 21 pictures, the animations and the loading screen.
    void freeResources();
    /// Deletes the background and every window tree.
    void freeWindows();

    // ---- windows (MainMenuWindows.cpp)
    /// Rebuilds the background and all six windows for the current back buffer, then shows the
    /// given window (negative: none).
    void buildMenu(int window) override;
    /// Rebuilds window 0 (the profile list) with the buttons the active profile allows.
    void showProfileList();
    /// Shows window i only and starts its tutorial dialog; negative does nothing.
    void showWindow(int i) override;
    /// A new overlay with the dialogs of "Menu\Tutorial.cfg".
    void loadTutorialConfig();
    /// A new empty overlay; the menu keeps none.
    void clearTutorial();
    /// Hides the left arrow on the first help page and the right one on the last.
    void updateHelpArrows();

    // ---- input (MyControl)
    void mouseMove(InputState* state) override;
    void mouseLUp(InputState* state) override;
    void mouseLDown(InputState* state) override;
    void mouseRDown(InputState* state) override;
    void keyDown(InputState* state) override;
    void focusLost() override {}

    // ---- options (MainMenuOptions.cpp)
    /// Each frame in the menu: the name field's blink and the volume holds.
    void syncOptions();
    /// Whether the chosen mode fits the desktop's work area (windowed or forced; else true).
    bool resolutionFits(bool force) const;
    void updateResolutionText();
    void updateMusicText();
    void updateSoundText();
    void setMusicVolume(int percent);

    // ---- drawing (MainMenuDrawing.cpp)
    void drawElement2(GuiElement* e, GuiRect* r, ScreenRect* s) override { drawMenuElement(e, r, s); }
    void drawElement3(GuiElement* e, GuiRect* r, ScreenRect* s) override { drawInputElement(e, r, s); }
    void drawMenuElement(GuiElement* element, GuiRect* rect, ScreenRect* source);
    void drawInputElement(GuiElement* element, GuiRect* rect, ScreenRect* source);
    /// A window title centred at the top of the screen.
    void drawHeader(const std::string* text, double y);
    /// The tooltip of the hovered element.
    void drawPopups(const Mouse* mouse);
    /// "Version: major.minor.build" of the running program.
    static std::string getVersionText();
    /// "Version: a.b.c" of a file version's numbers; null gives 0.0.0.
    static std::string versionLine(const int* numbers);
    /// Draws a frame and writes the back buffer to "Dunewick_Screen_<tick>.png".
    bool saveScreenshot();
    /// Whether the effect is in the post-effect chain (left as it was).
    bool isPostEffectActive(MyPostEffect* effect);

    /// Drops the menu's own references to an element that is being deleted.
    void elementDeleted(GuiElement* element) override;

    // ---- device (ResetObjekt)
    void onReset() override {}
    void onLostDevice() override {}

    // ---- state, for the shell's neighbours and tests
    bool isInGame() const { return inGame; }
    MenuGame* getGame() const { return game.get(); }
    Profil* getNewProfile() const { return newProfile.get(); }
    int getHelpPage() const { return helpPage; }
    double getPressValue() const { return pressValue; }
    bool getPressLock() const { return pressLock; }
    bool isModeChanged() const { return modeChanged; }
    double getHoldTime() const { return holdTime; }
    bool isBlinkOn() const { return blinkOn; }
    const std::vector<Textur*>& getMenuTextures() const { return menuTextures; }
    Textur* getCursorTexture() const { return cursorTexture; }
    LoadingScreen* getLoadingScreen() const { return loadingScreen.get(); }
    Background* getBackground() const { return background.get(); }
    TexturenManager* getTexturenManager() const { return textures.get(); }
    const std::string& getResolutionLabel() const { return resolutionLabel; }
    const std::string& getMusicLabel() const { return musicLabel; }
    const std::string& getSoundLabel() const { return soundLabel; }
    const std::string& getVersionLine() const { return versionText; }
    const std::vector<std::string>& getHelpPages() const { return helpPages; }
    static constexpr const char* kMusicFile = "Musik\\game.mp3";

private:
    // ---- element building (MainMenuWindows.cpp)
    std::unique_ptr<GuiElement> makeElement(int id, const char* key, Textur* face, Textur* hover, int width,
                                            int height, GuiAnchor anchor, int designX = 0, int designY = 0,
                                            GuiDrawOp draw = &GUIDrawKlasse::drawElement2);
    Textur* menuTexture(int index) const;
    /// The size of a picture part scaled to the back buffer (a missing part: a long button's).
    void scaledPartSize(int index, int& width, int& height) const;
    /// A window's long "ZURÜCK_BUTTON", as large as its picture, anchored at the bottom at fx.
    std::unique_ptr<GuiElement> makeBackButton(int id, double fx, int designY);
    void buildNewProfileWindow();
    void buildMainWindow();
    void buildCreditsWindow();
    void buildHelpWindow();
    void buildOptionsWindow();

    // ---- clicks by window
    /// Profile list and new-profile clicks; true when the id was one of theirs.
    bool profileClick(int id, InputState* state);
    /// Option clicks; true when the id was one of theirs.
    bool optionClick(int id);
    /// Hands the pending profile to the manager and goes back to the list.
    void createProfile();
    void switchFullscreen(bool fullscreen);
    void leaveOptions();
    /// The character a name key appends, or 0 for a key that appends nothing.
    static char nameCharacter(std::uint8_t code, bool shift);

    // ---- drawing helpers
    void drawFace(GuiElement* element, const ScreenRect& r);
    /// Sets r to the element's rectangle and draws its face there; the canvas it drew on, or null
    /// (nothing drawn) without a canvas, an element or a rectangle.
    Canvas* drawElementFace(GuiElement* element, GuiRect* rect, ScreenRect& r);
    void drawCaption(GuiElement* element, const ScreenRect& r, const char* font);
    void drawCheckMark(const ScreenRect& r, int fromRight);
    void drawCursor();
    platform::Color captionColour(GuiElement* element) const;
    platform::Color haloColour(GuiElement* element) const;

    // ---- services
    Engine* engine = nullptr;
    MyGlobals* globals = nullptr;
    D3D* d3d = nullptr;
    ProfilManager* profiles = nullptr;
    /// Not owned: the hub's overlay as the menu last set it up; null while the game runs.
    TutorialManager* tutorialOverlay = nullptr;

    // ---- owned
    std::unique_ptr<MenuGame> game;
    MenuGameFactory gameFactory;
    std::unique_ptr<LoadingScreen> loadingScreen;
    std::unique_ptr<Profil> newProfile;
    std::unique_ptr<Background> background;
    std::unique_ptr<AnimationManager> animations;
    std::unique_ptr<TexturenManager> textures;
    /// The 21 pictures, owned by the texture manager; empty while the game runs.
    std::vector<Textur*> menuTextures;
    /// The cursor sheet "Cursor", kept by a texture manager of its own that stays while the game
    /// runs (the cursor is drawn over the game as well).
    std::unique_ptr<TexturenManager> cursorTextures;
    Textur* cursorTexture = nullptr;

    // ---- state
    bool inGame = false;
    std::string musicFile = kMusicFile;
    std::string versionText;
    std::string creditsText;
    std::string creditsTitle;
    std::vector<std::string> helpPages;
    std::string helpTitle;
    std::string resolutionLabel;
    std::string musicLabel;
    std::string soundLabel;
    std::string optionsTitle;
    double pressValue = 0.1;
    double pressMax = 0.1;
    bool pressLock = false;

    // ---- windows
    GuiElement* quitButton = nullptr;
    GuiElement* deleteButton = nullptr;
    GuiElement* doneButton = nullptr;
    GuiElement* helpLeft = nullptr;
    GuiElement* helpRight = nullptr;
    int helpPage = 0;

    // ---- options
    bool modeChanged = false;
    bool holdMusicUp = false;
    bool holdMusicDown = false;
    bool holdSoundUp = false;
    bool holdSoundDown = false;
    double holdTime = 0.0;
    bool blinkOn = false;
    double blinkTimer = 0.0;
};
