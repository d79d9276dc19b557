// Building the game screen: its services, sounds, trophies and the eight windows with their
// elements, laid out for the back buffer of this moment (sizes scaled from the 1024 x 768 design).
#include "game/Game.h"
#include "game/GameLog.h"
#include "ui/GameText.h"

#include "core/DInput.h"
#include "core/DSound.h"
#include "core/Engine.h"
#include "core/FrameTimer.h"
#include "core/Logger.h"
#include "core/Node.h"
#include "core/Profil.h"
#include "core/ProfilManager.h"
#include "core/SoundManager.h"
#include "gfx/Animation.h"
#include "gfx/Canvas.h"
#include "gfx/MyGlobals.h"
#include "gfx/MyPostEffect.h"
#include "gfx/MyPostEffectManager.h"
#include "gfx/Textur.h"
#include "ui/Background.h"
#include "ui/Dialog.h"
#include "ui/LoadingScreen.h"
#include "ui/TutorialManager.h"
#include "world/LevelItem.h"

#include <algorithm>

namespace {

constexpr const char* kTrophyFile = "Game\\game.ani";
// construct() loads these in order, so a trophy's index here is also its index in the animations
// member: 0 bronze, 1 silver, 2 gold.
constexpr const char* kTrophies[3] = {"PokalBronze", "PokalSilber", "PokalGold"};
// The literal is split because a hex escape swallows every hex digit that follows: written in one
// piece, the C of "CK" would be read as part of the escape.
constexpr const char* kBackKey = "ZUR\xDC"
                                 "CK_BUTTON"; // ZURÜCK_BUTTON

/// What one element of the tables is built from.
struct ElementDef {
    // The brace lists in buildWindows() fill this struct by position, so a field inserted or moved
    // here shifts the values of those lists.
    int id = 0;
    const char* textKey = nullptr;
    Textur* texture = nullptr;
    Textur* hover = nullptr;
    /// The part whose rectangle is the element's source (the callback receives it).
    Textur* source = nullptr;
    int w = 0;
    int h = 0;
    int x = 0;
    int y = 0;
    GuiAnchor anchor{8, 0.5, 0.5};
    GuiDrawOp callback = nullptr;
};

// A part that is not there counts as 0 pixels wide, so the sizes derived from it become 0 and no
// null pointer is read.
int partW(const Textur* t) {
    return t ? t->getWidth() : 0;
}
int partH(const Textur* t) {
    return t ? t->getHeight() : 0;
}

} // namespace

// The seed type is also written onto the button itself, so it can be read from the element without
// the offer. Without a button the offer still holds name and type.
SeedOffer::SeedOffer(GuiElement* b, std::string name, int type)
    : button(b), plantName(std::move(name)), seedType(type) {
    if (button) {
        button->setSharedValue(type);
        button->getDesc().shareFlag = true;
    }
}

Game::Game() : Game(worldLevelFactory()) {}

// The base class gets its window count and timer first, then the factory is stored, and only then
// does construct() run, so everything it calls can rely on both.
Game::Game(GameLevelFactory factory)
    : GUIDrawKlasse(gameWindow::kCount, Engine::getInstance()->getFrameTimer()),
      levelFactory(std::move(factory)) {
    construct();
}

// Needs globals, which construct() sets beforehand, because the archive comes from there. Without
// globals the requests carry a null archive.
void Game::loadSounds() {
    soundManager = std::make_unique<SoundManager>(5);
    GobArchive* archive = globals ? globals->archive.get() : nullptr;
    auto load = [&](const char* file) {
        // The request takes the address of this string, so the string has to live until getSound()
        // returns.
        const std::string name = file;
        const SoundRequest request(&name, nullptr, archive);
        return soundManager->getSound(&request);
    };
    shopSound = load("Sound\\shop.wav");
    levelItemSound = load("Sound\\levelitem2.wav");
    endRoundSound = load("Sound\\endround.wav");
    errorSound = load("Sound\\karten_fehler.WAV");
    buildSound = load("Sound\\build2.wav");
}

// The order of the steps counts: globals come before the sounds, and the textures before
// buildWindows(), which computes element sizes from the sizes of the texture parts.
void Game::construct() {
    engine = Engine::getInstance();
    globals = myGlobals(engine->getAPIGlobals());
    frameTimer = engine->getFrameTimer();
    textmanager = engine->getTextmanager();
    profiles = ProfilManager::getInstance();
    tutorialManager = engine->getTutorialManager();

    if (Profil* p = activeProfile()) {
        points = p->guthaben;
        // This one profile name plays with a fixed 99999 points. Only the working value changes
        // here; the profile's own guthaben is left as it is.
        if (p->name == "wexly")
            points = 99999;
    }
    adoptRenamedUpgrades();
    itemHovered = false;
    hoverTimer = 0.0;
    ambientTimer = 2.0;
    if (DInput* input = engine->getDInput())
        input->addReceiver(this, true);
    if (globals && globals->postEffects)
        blurMenu = globals->postEffects->getPostEffect("BlurMenu");

    loadSounds();
    loadTextures();

    // The three slots exist before loading, so each index is valid even when a trophy is not found
    // and its slot stays null.
    animations.assign(3, nullptr);
    loadingStep(gameText("LOAD_ANIMS"), 1);
    // The manager owns the animations and the slots only borrow them, so the manager has to live
    // as long as the slots are used.
    animationManager = std::make_unique<AnimationManager>();
    for (int i = 0; i < 3; ++i)
        animations[std::size_t(i)] = animationManager->findOrLoadAnimation(kTrophies[i], kTrophyFile);

    buildWindows();

    loadConfig(kConfigFile);
    logGame("Game::Game", " Initialisierung komplett ");
    loadingDone();

    // When a level already exists at this point, window, state and loading screen stay as they
    // are. Without one the loading screen goes, and the map opens unless the state asks for the
    // way back to the menu.
    if (!level) {
        loadingScreen.reset();
        if (state != kBackToMenu) {
            showWindow(gameWindow::kMap);
            state = kLevelSelection;
            selectedItem = nullptr;
        }
    }
    storyDialog.reset();
    savedWindow = 0;
    playDialog("Dialog1");
    winNow = false;
    if (frameTimer) {
        // After two ticks in a row the latest two lie next to each other, with the long loading
        // time before both.
        frameTimer->tick();
        frameTimer->tick();
    }
    moneyLabel = gameText("VERF_GUTHABEN");
    costLabel = gameText("KOSTEN");
    logGame("Game::Game", "spiel geladen.... beginne mit processing");
}

// Expects the textures to be loaded. Sizes are computed once from the current canvas, so they do
// not follow a later change of the back buffer. The seed offers are appended to their list, not
// replaced.
void Game::buildWindows() {
    const int W = canvasWidth();
    const int H = canvasHeight();
    const float sx = float(W) / 1024.f;
    const float sy = float(H) / 768.f;
    // Capped at 1 for the seed buttons and the market panel, which shrink on small screens but
    // never grow. At 1280 x 1024 sx is 1.25 and msx is 1; at 800 x 600 both are 0.78125.
    const float msx = std::min(sx, 1.f);
    const float msy = std::min(sy, 1.f);
    // The two names stand for draw functions, not for kinds of element: the yes, no and map
    // buttons are drawn with panels too.
    const GuiDrawOp panels = &GUIDrawKlasse::drawElement2;
    const GuiDrawOp button = &GUIDrawKlasse::drawElement3;

    // Turns one table entry into an element with this screen as the target of its callback. The
    // source rectangle comes from s.source, not from the shown texture, so an element without a
    // texture can still have one; without a source it is a default ScreenRect.
    auto make = [&](const ElementDef& s) {
        GuiElementDesc desc(s.id, nullptr, s.textKey, s.texture, s.hover);
        const GuiRect rect(s.x, s.y, s.w, s.h, false);
        const ScreenRect source = s.source ? ScreenRect(s.source->getRect()) : ScreenRect();
        const GuiBehaviour behaviour(this, s.callback, true, true, 0.5, 0.5, true);
        return std::make_unique<GuiElement>(&desc, &rect, &source, &behaviour, &s.anchor, "", GuiBorder{},
                                            GuiBorder{});
    };
    // Cuts towards zero instead of rounding: 50 at a factor of 0.78125 is 39.06 and becomes 39.
    auto scaled = [](int v, float f) { return int(float(v) * f); };

    Textur* buttonKurz = tex(gameTex::kButtonKurz);
    Textur* buttonLang = tex(gameTex::kButtonLang);
    Textur* buttonTex = tex(gameTex::kButton);
    Textur* panel = tex(gameTex::kIngamePanel);
    Textur* info = tex(gameTex::kInformationsfenster);

    // A full-screen window root (its source part is the short button, as the rest of the windows).
    auto screenRoot = [&](int id) {
        return make({id, nullptr, nullptr, nullptr, buttonKurz, W, H, 0, 0, {8, 0.5, 0.5}, panels});
    };
    // A question panel of 400 x 300; its yes and no buttons go on once it hangs in its parent.
    auto questionDef = [&](int id, const char* key) -> ElementDef {
        return {id, key, panel, nullptr, panel, 400, 300, 0, 0, {8, 0.5, 0.5}, panels};
    };
    // Adds to an element that already exists, so it serves both the questions hung in a window and
    // the notice that is a window itself. Only the no button's height varies, hence the noY
    // parameter. The sizes are fixed pixels, like those of the question panel.
    auto addYesNo = [&](GuiElement* q, int yes, int no, int noY) {
        q->addChild(make(
            {yes, "JA_BUTTON", buttonLang, buttonLang, buttonLang, 130, 60, 60, -20, {0, 0.5, 0.5}, panels}));
        q->addChild(make({no,
                          "NEIN_BUTTON",
                          buttonLang,
                          buttonLang,
                          buttonLang,
                          130,
                          60,
                          -60,
                          noY,
                          {0, 0.5, 0.5},
                          panels}));
    };
    auto question = [&](GuiElement* parent, int id, const char* key, int yes, int no, int noY) {
        // The parent takes over the element and hands back a plain pointer, so the pointers kept
        // from here, such as questionPanel, are valid only as long as the parent's tree.
        GuiElement* q = parent->addChild(make(questionDef(id, key)));
        addYesNo(q, yes, no, noY);
        return q;
    };
    // An element as large as its own part, scaled by (fx, fy).
    auto partSized = [&](int id, const char* key, Textur* t, Textur* hover, float fx, float fy,
                         GuiAnchor anchor, int y, GuiDrawOp callback) {
        // The x offset is 0, so the horizontal place is decided by the anchor alone.
        return make(
            {id, key, t, hover, t, scaled(partW(t), fx), scaled(partH(t), fy), 0, y, anchor, callback});
    };
    // A button face used for all three of its states.
    auto plainButton = [&](int id, const char* key, Textur* t, int w, int h, int y, GuiAnchor anchor,
                           GuiDrawOp callback) {
        return make({id, key, t, t, t, w, h, 0, y, anchor, callback});
    };

    // ---- window 0, the HUD
    GuiElement* hud = setWindow(gameWindow::kHud, screenRoot(gameId::kHudRoot));
    hud->addChild(partSized(gameId::kFenceLeft, nullptr, tex(gameTex::kZaunLinks), nullptr, sx, sy,
                            {8, 0.0, 1.0}, 0, panels));
    Textur* zaunR = tex(gameTex::kZaunRechts);
    GuiElement* right = hud->addChild(
        partSized(gameId::kFenceRight, nullptr, zaunR, nullptr, sx, sy, {8, 1.0, 1.0}, 0, panels));
    // Has no texture of its own: it hangs in the right fence and takes the fence's part as its
    // source. Its size is 160 x 50 in the design, which gives 125 x 39 at 800 x 600.
    right->addChild(make({gameId::kPauseButton,
                          "MENU",
                          nullptr,
                          nullptr,
                          zaunR,
                          scaled(160, sx),
                          scaled(50, sy),
                          0,
                          0,
                          {8, 0.285, 0.9},
                          button}));
    // Has no fixed text key, unlike the back question of the map, which is built with one.
    questionPanel =
        question(hud, gameId::kQuestionPanel, nullptr, gameId::kQuestionYes, gameId::kQuestionNo, -20);
    // Alpha and its lower limit are both 0, so the panel starts invisible. The back question and
    // the pause window start the same way.
    questionPanel->setAlpha(0.f);
    questionPanel->setMinAlpha(0.f);

    setWindow(gameWindow::kStoryDialog, screenRoot(gameId::kStoryRoot));

    // ---- window 1, the level selection map
    GuiElement* map = setWindow(gameWindow::kMap, screenRoot(gameId::kMapRoot));
    // The three factors are multiplied before the one cut to whole pixels: a part 200 wide at sx
    // 0.78125 becomes 0.8 * 200 * 0.78125 = 125.
    const int langW = int(0.8f * float(partW(buttonLang)) * sx);
    const int langH = int(0.8f * float(partH(buttonLang)) * sy);
    const struct {
        int id;
        const char* key;
        double fx;
    } mapButtons[2] = {{gameId::kMapBack, kBackKey, 0.1}, {gameId::kMapShop, "SHOP_BUTTON", 0.9}};
    for (const auto& m : mapButtons)
        map->addChild(plainButton(m.id, m.key, buttonLang, langW, langH, 0, {8, m.fx, 0.99}, panels));
    backQuestion = question(map, gameId::kBackQuestion, kBackKey, gameId::kBackYes, gameId::kBackNo, -20);
    backQuestion->setAlpha(0.f);
    backQuestion->setMinAlpha(0.f);

    // ---- the seed buttons, the market window and the pause menu of the HUD
    struct Seed {
        int id;
        int face;
        int hover;
        double fx;
        const char* plant;
        int type;
    };
    // The last number is the seed type stored on the button, not a position: from left to right
    // the types run 1, 3, 2, while the anchors step by 0.12.
    const Seed seeds[3] = {
        {gameId::kSeedPapyrus, gameTex::kBuyPapyrus, gameTex::kBuyPapyrusA, 0.1, "Papyrus", 1},
        {gameId::kSeedMais, gameTex::kBuyMais, gameTex::kBuyMaisA, 0.22, "Mais", 3},
        {gameId::kSeedZuckerrohr, gameTex::kBuyZuckerrohr, gameTex::kBuyZuckerrohrA, 0.34, "Zuckerrohr", 2}};
    for (const Seed& s : seeds) {
        // The HUD owns the button and the offer keeps only a pointer to it, so an offer's button
        // must not be used once the HUD window is gone.
        GuiElement* b = hud->addChild(
            partSized(s.id, nullptr, tex(s.face), tex(s.hover), msx, msy, {6, s.fx, 0.5}, 20, button));
        seedOffers.push_back(std::make_unique<SeedOffer>(b, s.plant, s.type));
    }
    marketPanel = hud->addChild(partSized(gameId::kMarketPanel, "SELL_EMNUJ", tex(gameTex::kSellGold),
                                          nullptr, msx, msy, {8, 0.5, 0.5}, 0, panels));
    const struct {
        int id;
        const char* key;
        int w;
        double fx;
    } marketButtons[2] = {{gameId::kMarketOk, "OK_BUTTON", 120, 0.15},
                          {gameId::kMarketCancel, "ABBRECHEN_BUTTON", 250, 0.825}};
    // Only the width differs between the two buttons. It is in fixed pixels, as is the height of
    // 70, even where the panel around them shrinks.
    for (const auto& m : marketButtons)
        marketPanel->addChild(plainButton(m.id, m.key, buttonTex, m.w, 70, -50, {6, m.fx, 0.5}, button));
    pauseWindow = hud->addChild(partSized(gameId::kPauseWindow, nullptr, tex(gameTex::kMenue), nullptr, sx,
                                          sy, {8, 0.5, 1.0}, 0, panels));
    // Left unscaled, unlike bh, because the extra width of a button is added first and the sum is
    // scaled: a face 150 wide plus 30 at sx 0.78125 gives 140.
    const int bw = partW(buttonTex);
    const int bh = scaled(partH(buttonTex), sy);
    const struct {
        int id;
        const char* key;
        int extraW;
        // Decides the place in the pause window, whatever the order of the table: resume at 0.3,
        // restart at 0.5, level selection at 0.7, main menu at 0.9.
        double fy;
    } pauseButtons[4] = {{gameId::kRestart, "NEUSTART_BUTTON", 30, 0.5},
                         {gameId::kToSelection, "LEVEL_BUTTON", 90, 0.7},
                         {gameId::kResume, "WEITER_BUTTON", 30, 0.3},
                         {gameId::kToMainMenu, "BEENDEN_BUTTON", 30, 0.9}};
    for (const auto& p : pauseButtons)
        pauseWindow->addChild(
            plainButton(p.id, p.key, buttonTex, scaled(bw + p.extraW, sx), bh, 0, {8, 0.5, p.fy}, button));
    pauseWindow->setAlpha(0.f);
    pauseWindow->setMinAlpha(0.f);
    marketPanel->fadeOut();

    // ---- windows 2 to 4: level start, won, lost; each an information panel with its OK button
    const struct {
        int window;
        int id;
        const char* key;
        int ok;
        // Fractions of the back buffer, as are h and okY. At 1024 x 768 the level start panel is
        // 614 x 384 with its button offset by -61, and the won panel is 460 x 307 with an offset
        // of -76.
        double w;
        double h;
        double okY;
    } panelsWithOk[3] = {
        {gameWindow::kLevelStart, gameId::kLevelStartPanel, "AUFGABE", gameId::kLevelStartOk, 0.6, 0.5, 0.08},
        {gameWindow::kWon, gameId::kWonPanel, "GEWONNEN", gameId::kWonOk, 0.45, 0.4, 0.1},
        {gameWindow::kLost, gameId::kLostPanel, "VERLOREN", gameId::kLostOk, 0.45, 0.4, 0.1}};
    for (const auto& e : panelsWithOk) {
        GuiElement* root = setWindow(
            e.window,
            make(
                {e.id, e.key, info, nullptr, info, int(e.w * W), int(e.h * H), 0, 0, {8, 0.5, 0.5}, panels}));
        root->addChild(plainButton(e.ok, "OK_BUTTON", buttonTex, scaled(90, sx), scaled(70, sy),
                                   int(-(e.okY * H)), {6, 0.5, 0.5}, button));
    }

    // ---- window 7, the tutorial-first notice (its no button sits 23 pixels up)
    GuiElement* notice =
        setWindow(gameWindow::kTutorialFirst, make(questionDef(gameId::kNoticeRoot, kBackKey)));
    addYesNo(notice, gameId::kNoticeYes, gameId::kNoticeNo, -23);
}

// Takes ownership and files the item in exactly one of the two lists.
void Game::addLevelItem(std::unique_ptr<LevelItem> item, bool tutorial) {
    if (tutorial) {
        // Has to be set before the move below, which leaves item empty.
        item->inTutorialList = true;
        tutorialItems.push_back(std::move(item));
    } else {
        levelItems.push_back(std::move(item));
    }
}
