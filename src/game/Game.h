#pragma once
// The game screen: the level selection map with its level items, the level start window, the
// running level with its HUD, pause menu and market window, the won and lost windows, the story
// dialogs and tutorial hooks, the points and the saved game in the active profile.
//
// The one Game lives while the player is in the game part. The front end holds it through its
// MenuGame (frontend/GameScreen.cpp), which owns the Game and forwards to it:
//   - the MenuGame creates it (the constructor registers it as an input receiver, reads the
//     game's data and may resume a level saved in the profile) while a profile is active;
//   - every frame the front end calls update() and then reads getState(): kBackToMenu (3) or
//     kLeaveQuietly (4) ask it to end the game screen;
//   - the front end draws the game inside the frame it begins on the canvas, whose sprite batch
//     beginFrame opens and endFrame closes: the scene through Canvas::drawThroughPostEffects,
//     which calls drawScene() (into the chain's picture with a batch of its own when the chain
//     holds effects), then drawGui(false) in the frame's batch. The front end draws its own cursor
//     only while hasOwnCursor() is false;
//   - it calls detach() and then deletes the MenuGame and with it the Game; the destructor saves
//     the game first.
// Input arrives through the MyControl operations from the input service.
//
// The Game owns its level items, the running level (a GameLevel), the story dialog and its
// definitions, its texture, sound and animation managers, its background, the blur effect and
// (through the screen base) its windows. Sections by file: GameFrame (states, update,
// destruction), GameWindows (construction), GameConfig (configuration, textures), GameInput,
// GameLevelFlow (start, restart, finish), GameDialogs (dialogs, tutorial hooks, loading screen),
// GameMap (level list, unlocks, tooltip), GameScore, GameSave, GameHud, GameMarket (the market
// window and the sale dialog the level opens), GameShop (the card shop), GameWorldLevel (the
// level world's Level behind GameLevel). What the level asks of the game screen (LevelOwner) is
// answered in Game.h, GameDialogs and GameMarket. Main thread only.
#include "core/MyControl.h"
#include "game/GameLevel.h"
#include "game/GameTypes.h"
#include "gfx/MyPostEffectManager.h"
#include "ui/GUIDrawKlasse.h"
#include "world/LevelOwner.h"
#include "world/TexDetails.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class Animation;
class AnimationManager;
class Background;
class Dialog;
class Engine;
class FrameTimer;
class LevelItem;
class LoadingScreen;
class MyGlobals;
class MyPostEffect;
class Node;
class ProfilManager;
class Profil;
class Rohstoff;
struct ShopGrid;
class Sound;
class SoundManager;
class Textmanager;
class TexturenManager;
class Textur;
class TutorialManager;
struct InputState;
struct Mouse;

/// One row of the market window: a kind of goods in store, or one stack of the vehicle's load.
/// The goods vector belongs to the row; the goods items in it belong to the storehouse.
struct SaleSlot {
    /// A row of that name, price 0, no goods yet.
    explicit SaleSlot(std::string name = {});
    /// The sum of the values of the goods in the row (the level tells each item's value).
    int totalValue(GameLevel* level) const;
    int goodsCount() const { return goods ? int(goods->size()) : 0; }
    /// Puts the item at the end of the row's goods (making the list when the row has none).
    void add(Rohstoff* item);

    std::string name;
    Textur* icon = nullptr;
    platform::Rect iconRect{};
    int price = 0;
    std::unique_ptr<std::vector<Rohstoff*>> goods;
};

class Game final : public MyControl, public GUIDrawKlasse, public PostEffectScene, public LevelOwner {
public:
    /// Builds the game screen for the active profile (see the file comment).
    Game();
    /// As Game(), with the running levels built by factory instead of the level world (tests).
    explicit Game(GameLevelFactory factory);
    /// Saves the game, then frees everything it made.
    ~Game() override;
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // ---- the front end's surface
    /// One frame: hover fades, map items or the running level with its won and lost tests, the
    /// story dialog, trophies, hover timer, ambient sounds, map background.
    void update() override;
    GameState getState() const { return state; }
    /// True while the level draws its own tool cursor (the front end then draws none).
    bool hasOwnCursor() override;
    std::vector<platform::Rect> hudAreas() override;
    /// Stops every sound, leaves the input service's lists and activates every inactive receiver.
    void detach();
    /// The map or the running level, then the story dialog.
    void drawScene() override;
    /// The visible windows, the level's floating texts, the market labels and the seed help.
    /// ownBatch: open a sprite batch of its own while post effects run (the screenshot).
    void drawGui(bool ownBatch);

    // ---- input receiver
    void mouseMove(InputState* state) override;
    void mouseLUp(InputState*) override {}
    void mouseLDown(InputState* state) override;
    void mouseRDown(InputState* state) override;
    void mouseWheel(InputState*) override {}
    void keyDown(InputState* state) override;
    void keyUp(InputState*) override {}
    void focusLost() override;
    /// Draws one frame on white and writes it as "Dunewick_Screen_<tick count>.png".
    void makeScreenshot();

    // ---- screen base
    /// Shows that window only and remembers it.
    void showWindow(int window) override;
    void drawElement2(GuiElement* e, GuiRect* r, ScreenRect* s) override { drawPanels(e, r, s); }
    void drawElement3(GuiElement* e, GuiRect* r, ScreenRect* s) override { drawIngameMenu(e, r, s); }
    void drawElement4(GuiElement* e, GuiRect* r, ScreenRect* s) override { drawShop(e, r, s); }
    void drawPanels(GuiElement* e, GuiRect* rect, ScreenRect* source);
    void drawIngameMenu(GuiElement* e, GuiRect* rect, ScreenRect* source);
    void drawShop(GuiElement* e, GuiRect* rect, ScreenRect* source);
    void drawHeader(const std::string* text, double y);
    void drawHelpPopups(Mouse* mouse);
    void drawSlotTexts(Mouse* mouse);
    void drawLevelTooltip();

    // ---- configuration and textures
    void loadTextures();
    /// Reads the configuration (background, story dialogs, level pictures and sounds, the level
    /// list), replacing what an earlier read made.
    void loadConfig(std::string fileName);
    /// A state picture from its node, kept in texDetailsList; null (logged) when incomplete.
    TexDetails* CreateTexDetails(Node* node);
    void releaseTextures();

    // ---- level start, restart, finish
    bool checkPrerequisites(LevelItem* item);
    void startLevel(LevelItem* item);
    void restartLevel();
    /// The level start window's start button: the level runs.
    void confirmLevelStart();
    /// The pause menu's way back to the map (nothing is saved).
    void leaveLevel();
    /// A tutorial dialog still at one of its steps is dropped as its level goes (restart, back to
    /// the map): its steps point at the level that goes, and it would hold the next start's own.
    void dropLevelTutorial();
    void finishLevel(bool won);
    /// The level was just won (the won window opens): the win is counted into the selected item
    /// (finish count, best time and medal, points) and the game saved at once, without the
    /// finished level. finishLevel(true) then does the rest without counting it again.
    void levelWon();
    /// The name of a level whose win is counted but whose finish on the map (story dialog, the
    /// tutorial's end, the unlock glitter) has not been shown: the game ended while its won
    /// window was open. Shown on the map's first frame; empty when none.
    const std::string& getUnfinishedWin() const { return unfinishedWin; }

    // ---- dialogs, tutorial hooks, loading screen
    void playDialog(std::string name);
    void showTutorialDialog(const std::string& name) override;
    void createLoadingScreen(int steps) override;
    void loadingStep(const std::string& caption, int increment) override;
    bool isPostEffectActive(MyPostEffect* effect) const;

    // ---- map, points, saved game
    /// Builds both lists from the level list's root (the items share its background node), then
    /// applies the saved game. The items of a list read before go (so not while a level of theirs
    /// runs).
    void loadLevelItems(std::shared_ptr<const Node> root);
    void updateUnlocks(bool silent);
    void unlock(const std::string& name, bool silent);
    void updateMedal(LevelItem* item);
    void addScore(LevelItem* item);
    bool isLevelCompleted(int n) const;
    void saveGame();

    // ---- card shop (GameShop.cpp)
    /// ("", false) builds the whole shop window from "Game\Shop.cfg" (nothing, logged, without a
    /// grid); (upgrade, false) rebuilds that card in place; (any, true) makes the affordable cards
    /// that can be bought clickable again.
    void buildShop(const std::string& card, bool refreshOnly);
    /// Frees the shop window and its pictures.
    void clearShop();
    /// Gives the active profile's upgrades that the object catalogue lists as a building's former
    /// names ("Alte_Namen") that building's present name, before anything reads them. An upgrade
    /// under a name that a catalogue entry or a shop card bears now keeps it (FormerNames).
    void adoptRenamedUpgrades();
    /// A left click on the map's shop button, a card or a shop button in state 7; false when the
    /// id is none of the shop's.
    bool shopClick(int id);
    /// A right click in state 7 over the open shop: the demolish question for a card held above
    /// level 1, else the error sound.
    void shopRightClick(InputState* state);
    /// Paints a card over its face (hover: the hover fade, -1 without a record).
    void drawCard(GuiElement* e, const ScreenRect& R, double hover);
    GuiElement* getShopWindow() const { return shopWindow; }
    GuiElement* getDemolishQuestion() const { return demolishQuestion; }
    GuiElement* getDemolishCard() const { return demolishCard; }

    // ---- market window
    void openSaleDialog(std::vector<Rohstoff*>* stored) override;
    bool addToSaleSlot(Rohstoff* item);
    bool returnToStore(Rohstoff* item);
    void hitSaleSlot(Mouse* mouse, bool all);
    int saleTotal() const;
    bool canAfford() const;
    void buyItems();
    void applyPurchase();
    void refreshSaleSlots();
    /// The click on a market element (state 2); false when the id is not the window's.
    bool marketClick(int id, InputState* state);

    // ---- what the level asks of the game screen
    int getGameState() const override { return int(state); }
    void setGameState(int s) override { state = GameState(s); }
    GuiElement* getQuestionPanel() override { return questionPanel; }

    // ---- reading, for the front end's drawing and for tests
    GameLevel* getLevel() const { return level.get(); }
    LevelItem* getSelectedItem() const { return selectedItem; }
    void setSelectedItem(LevelItem* item) { selectedItem = item; }
    int getPoints() const { return points; }
    void setPoints(int p) { points = p; }
    int getShownWindow() const { return shownWindow; }
    int getToolMode() const { return toolMode; }
    const std::vector<std::unique_ptr<LevelItem>>& getLevelItems() const { return levelItems; }
    const std::vector<std::unique_ptr<LevelItem>>& getTutorialItems() const { return tutorialItems; }
    const std::string& getPrerequisiteText() const { return prerequisiteText; }
    const std::string& getMissingBuilding() const { return missingBuilding; }
    Dialog* getStoryDialog() const { return storyDialog.get(); }
    LoadingScreen* getLoadingScreen() const { return loadingScreen.get(); }
    MyPostEffect* getBlurMenu() const { return blurMenu.get(); }
    TexDetails* getStateDetails(int i) const { return stateDetails[std::size_t(i)]; }
    const std::vector<std::unique_ptr<TexDetails>>& getTexDetailsList() const { return texDetailsList; }
    const std::vector<Textur*>& getGameTextures() const { return gameTextures; }
    const std::vector<Sound*>& getAmbientSounds() const { return ambientSounds; }
    const std::vector<Sound*>& getLoopSounds() const { return loopSounds; }
    const std::vector<std::unique_ptr<SeedOffer>>& getSeedOffers() const { return seedOffers; }
    const std::vector<SaleSlot>& getStoreList() const { return storeList; }
    const std::vector<SaleSlot>& getSaleSlots() const { return saleSlots; }
    const std::vector<Rohstoff*>& getBuyList() const { return buyList; }
    const std::vector<std::unique_ptr<Node>>& getDialogNodes() const { return dialogNodes; }
    Background* getBackground() const { return background.get(); }
    GuiElement* getMarketPanel() const { return marketPanel; }
    GuiElement* getPauseWindow() const { return pauseWindow; }
    GuiElement* getBackQuestion() const { return backQuestion; }
    double getHoverTimer() const { return hoverTimer; }
    double getAmbientTimer() const { return ambientTimer; }
    bool isItemHovered() const { return itemHovered; }
    bool getWinNow() const { return winNow; }
    Sound* getLevelItemSound() const { return levelItemSound; }
    Sound* getEndRoundSound() const { return endRoundSound; }
    const std::string& getMoneyLabel() const { return moneyLabel; }
    const std::string& getCostLabel() const { return costLabel; }
    /// The items of both lists for tests that build them by hand; the lists take ownership.
    void addLevelItem(std::unique_ptr<LevelItem> item, bool tutorial);

    /// The file the constructor reads the game configuration from.
    static constexpr const char* kConfigFile = "Game\\Game.cfg";
    static constexpr const char* kTutorialFile = "Game\\Tutorial.cfg";

private:
    /// A load has ended: the loading screen's picture gives its memory back until the next load
    /// draws it.
    void loadingDone();
    /// A level is loaded: the selection map's pictures (its background, the level items' state
    /// pictures) give their memory back while the level runs and are read again when the map
    /// is drawn next.
    void releaseMapPictures();
    void construct();
    void buildWindows();
    void loadSounds();
    void applySaveGame();
    /// Whether an item of either list has that name.
    bool hasItem(const std::string& name) const;
    /// Counts a win of the item: finish count, best time and medal, points.
    void recordWin(LevelItem* item);
    /// What a won finish shows on the map, once the win is counted: the item's finish animation
    /// and sound, its story dialog, the tutorial's end, the unlocks with their glitter.
    void showWinOnMap(LevelItem* item);
    /// showWinOnMap for the unfinished win read from the saved game, then saved without it.
    void finishUnfinishedWin();
    Profil* activeProfile() const;
    /// The blur behind a window that pauses the level: fades it in and puts it into the chain.
    void blurIn();
    void blurOut();
    /// The pause menu over the running level (pause button, Escape, focus loss).
    void pause();
    void routeState2(int id, InputState* state, bool& ended);
    void routeState7(int id, InputState* state);
    void startTest();
    /// The map's hover walk at the mouse: the item under it (tested from the last to the first,
    /// the main list before the tutorial list) gets its hovered flag and becomes selectedItem;
    /// over no item selectedItem becomes null.
    void hoverMap(const Mouse* mouse);
    /// Called when the selection map is shown again after a level or a window over it: finds the
    /// item under the pointer where it rests and restarts the tooltip's timer.
    void mapOpened();
    void storyDialogStep();
    void buildMarketWindow();
    /// One card from its "Elements" child, or null (logged) without prices or unlock level.
    std::unique_ptr<GuiElement> makeCard(int index, const Node* entry, const ShopGrid& grid,
                                         const Node* catalogue);
    GuiElement* addMarketChild(GuiElement* parent, int id, const char* textKey, Textur* texture, int w, int h,
                               int x, int y, int mode, double fx, double fy, GuiDrawOp callback);
    void drawMarketElement(GuiElement* e, const ScreenRect& r, unsigned alpha);
    void drawLeftFence(GuiElement* e, const GuiRect& rect);
    void drawRightFence(GuiElement* e, const GuiRect& rect);
    void drawLevelStartPanel(GuiElement* e, const GuiRect& rect);
    void drawWonPanel(GuiElement* e, const GuiRect& rect);
    void drawButton(GuiElement* e, GuiRect* rect, const char* captionFont);
    /// The trophy the played time would earn (0 bronze, 1 silver, 2 gold) or -1.
    int trophyFor(double playedTime) const;
    Textur* tex(int slot) const;

    GuiElement* marketPanel = nullptr;
    ProfilManager* profiles = nullptr;
    GuiElement* questionPanel = nullptr;
    Engine* engine = nullptr;
    MyGlobals* globals = nullptr;
    FrameTimer* frameTimer = nullptr;
    std::unique_ptr<LoadingScreen> loadingScreen;
    /// The loading screen's picture, kept by the game texture manager.
    Textur* loadingPicture = nullptr;
    std::unique_ptr<SoundManager> soundManager;
    Textmanager* textmanager = nullptr;
    std::unique_ptr<TexturenManager> gameTextureManager;
    std::unique_ptr<TexturenManager> shopTextureManager;
    std::vector<Textur*> gameTextures;
    std::vector<Animation*> animations;
    std::unique_ptr<AnimationManager> animationManager;
    TutorialManager* tutorialManager = nullptr;
    std::vector<std::unique_ptr<LevelItem>> levelItems;
    std::vector<std::unique_ptr<LevelItem>> tutorialItems;
    std::string prerequisiteText;
    std::string missingBuilding;
    int points = 0;
    GameState state = kUnderConstruction;
    GameState savedState = kUnderConstruction;
    double hoverTimer = 0.0;
    std::unique_ptr<MyPostEffect> blurMenu;
    int shownWindow = 0;
    int savedWindow = 0;
    std::array<TexDetails*, levelPicture::kCount> stateDetails{};
    std::unique_ptr<Dialog> storyDialog;
    std::vector<std::unique_ptr<Node>> dialogNodes;
    std::unique_ptr<GameLevel> level;
    LevelItem* selectedItem = nullptr;
    std::vector<std::unique_ptr<TexDetails>> texDetailsList;
    GuiElement* backQuestion = nullptr;
    GuiElement* pauseWindow = nullptr;
    GuiElement* shopWindow = nullptr;
    GuiElement* demolishQuestion = nullptr;
    GuiElement* demolishCard = nullptr;
    std::vector<std::unique_ptr<SeedOffer>> seedOffers;
    std::vector<SaleSlot> storeList;
    std::vector<SaleSlot> saleSlots;
    std::vector<Sound*> ambientSounds;
    std::vector<Sound*> loopSounds;
    Sound* shopSound = nullptr;
    Sound* levelItemSound = nullptr;
    Sound* endRoundSound = nullptr;
    Sound* errorSound = nullptr;
    Sound* buildSound = nullptr;
    std::vector<Rohstoff*> buyList;
    int toolMode = 0;
    bool itemHovered = false;
    bool winNow = false;
    double ambientTimer = 2.0;
    std::unique_ptr<Background> background;
    std::string moneyLabel;
    std::string costLabel;
    GameLevelFactory levelFactory;
    /// Whether the profile's saved game was read into the level items (and a saved running level
    /// resumed). Until then a save keeps the stored one: nothing of it is known to this screen.
    bool savedGameRead = false;
    /// The item whose win levelWon() has counted and finishLevel(true) must not count again.
    LevelItem* winRecordedFor = nullptr;
    /// See getUnfinishedWin. Stored in the saved game as "WON_LEVEL".
    std::string unfinishedWin;
};
