// The front end as frame driver: construction and destruction, the per-frame update and render,
// the animated cursor, and the swap between menu and game.
#include "core/DInput.h"
#include "core/DSound.h"
#include "core/Engine.h"
#include "core/FrameTimer.h"
#include "core/InputState.h"
#include "core/Logger.h"
#include "core/MusicPlayer.h"
#include "core/Profil.h"
#include "core/ProfilManager.h"
#include "core/SearchPath.h"
#include "core/SoundManager.h"
#include "frontend/MainMenu.h"
#include "gfx/Animation.h"
#include "gfx/Canvas.h"
#include "gfx/D3D.h"
#include "gfx/Glitter.h"
#include "gfx/MyGlobals.h"
#include "gfx/MyPostEffectManager.h"
#include "gfx/PlayerNoticeBox.h"
#include "gfx/ResolutionConfirmBox.h"
#include "gfx/Textur.h"
#include "ui/Background.h"
#include "ui/LoadingScreen.h"
#include "ui/TutorialManager.h"

#include <algorithm>

namespace {

// Drives the front end frame by frame and decides whether the menu or a game owns the screen.
// update() and render() branch on game and inGame: the menu's windows and options run while no
// game exists, otherwise the game is updated and drawn. startGame() frees the menu's pictures and
// windows before it makes the game, and backToMenu() destroys the game before it loads them again.
// Pictures have to be loaded before windows are built, since the elements take picture pointers.
// The cursor picture stays loaded while a game runs.
MyPostEffectManager* postEffects(MyGlobals* globals) {
    return globals ? globals->postEffects.get() : nullptr;
}

// Without a sound device the volume reads as 0, which update() takes as silence, so it does not
// restart a finished track.
float musicVolume() {
    DSound* sound = Engine::getInstance()->getDSound();
    return sound ? sound->musicVolume : 0.f;
}

// Opens the menu track again from its start at the music volume.
void restartMusic(const std::string& file) {
    MusicPlayer* music = Engine::getInstance()->getMusicPlayer();
    if (!music)
        return;
    music->stop();
    music->open(file.c_str());
    music->rewind();
    music->play();
    // The player takes whole numbers, so a stored volume of 40.8 reaches it as 40.
    music->setVolume(int(musicVolume()));
}

} // namespace

MainMenu::MainMenu()
    : GUIDrawKlasse(MainMenuWindow::kSlots, Engine::getInstance()->getFrameTimer()),
      gameFactory(gameScreenFactory()) {
    engine = Engine::getInstance();
    globals = myGlobals(engine->getAPIGlobals());
    d3d = D3D::getInstance();
    d3d->addResetObjekt(this);
    if (DInput* input = engine->getDInput())
        input->addReceiver(this, true);
    // The front end creates the sparkles of every screen; the hub owns them.
    engine->setGlittermanager(
        ServicePtr<Glittermanager>(new Glittermanager(), [](Glittermanager* g) { delete g; }));
    profiles = ProfilManager::getInstance();

    // The requests point at the local strings and folder, so getSound() has to be called inside
    // this block. Without a sound device or globals neither sound is requested.
    if (DSound* sound = engine->getDSound(); sound && globals) {
        const SearchPath folder("Sound\\");
        const std::string click = "klick_menu.wav";
        const std::string hover = "mouseover.wav";
        const SoundRequest clickRequest(&click, &folder, globals->archive.get());
        const SoundRequest hoverRequest(&hover, &folder, globals->archive.get());
        globals->clickSound = sound->getSoundManager()->getSound(&clickRequest);
        globals->hoverSound = sound->getSoundManager()->getSound(&hoverRequest);
    }
    loadTexts();
    loadTextures();
    // The cursor starts fully pressed and, with no button held, runs back to rest over the first
    // 0.1 seconds of updates.
    pressValue = pressMax = 0.1;

    // -1 builds all six windows but shows none, because showWindow() ignores negative numbers. The
    // first window is chosen below.
    buildMenu(-1);
    loadTutorialConfig();
    updateHelpArrows();
    // An active profile leads straight to the main menu. With no profile and room for one, the
    // player starts by naming a new one; otherwise the list asks for a choice.
    if (profiles->getActiveProfil()) {
        showWindow(MainMenuWindow::kMainMenu);
        if (quitButton)
            quitButton->getBehaviour().visible = false;
    } else if (profiles->getProfilCount() == 0 && profiles->canAddProfil()) {
        // The pending profile has to exist before its window shows: keyDown() takes no name
        // characters without it.
        newProfile = std::make_unique<Profil>();
        showWindow(MainMenuWindow::kNewProfile);
    } else {
        showWindow(MainMenuWindow::kProfileList);
        if (quitButton)
            quitButton->getBehaviour().visible = true;
    }
    restartMusic(musicFile);
    holdTime = 0.0;
    blinkTimer = 0.0;
    blinkOn = false;
    pressLock = false;
}

// A running game is taken down through backToMenu(), which detaches it before destroying it. The
// input and device-reset registrations made in the constructor are withdrawn here, so neither side
// keeps a pointer to a deleted menu.
MainMenu::~MainMenu() {
    if (inGame && game)
        backToMenu();
    else
        profiles->save();
    if (DInput* input = engine->getDInput())
        input->removeReceiver(this);
    if (TutorialManager* overlay = engine->getTutorialManager())
        overlay->forgetScreen(this);
    // d3d is a cached pointer, so it is used only while the singleton still exists.
    if (D3D::exists())
        d3d->removeResetObjekt(this);
    // The windows point at the pictures: they go first.
    clearWindows();
    background.reset();
    animations.reset();
    // The raw pointer is cleared before the manager that owns the picture goes.
    cursorTexture = nullptr;
    cursorTextures.reset();
    loadingScreen.reset();
    textures.reset();
}

// ---- frame ---------------------------------------------------------------------------------------

void MainMenu::update() {
    const FrameTimer* frameTimer = engine->getFrameTimer();
    const double raw = frameTimer ? frameTimer->getRawDelta() : 0.0;
    // After startGame() the windows are gone, so window input and the options' hold timers rest
    // until the game is destroyed.
    if (!game) {
        GUIDrawKlasse::update();
        syncOptions();
    }
    if (TutorialManager* overlay = engine->getTutorialManager())
        overlay->update();
    if (Glittermanager* glitter = engine->getGlittermanager())
        glitter->update();
    if (game) {
        // The chain's fades run on real time, so they go on while the game is paused.
        if (MyPostEffectManager* pe = postEffects(globals))
            pe->update(raw);
    } else if (background) {
        background->update();
    }

    // The menu track loops by being opened again when it ends. At volume 0 this is skipped, and
    // syncOptions() starts the track once the volume rises.
    if (MusicPlayer* music = engine->getMusicPlayer(); music && musicVolume() > 0.f) {
        if (music->isComplete()) {
            music->stop();
            music->open(musicFile.c_str());
            music->rewind();
            music->play();
        }
        music->setVolume(int(musicVolume()));
    }

    const InputState* input = engine->getDInput() ? engine->getDInput()->getMouse() : nullptr;
    const bool pressed = input && (input->isLeftDown() || input->isRightDown());
    // pressValue counts seconds between 0 and pressMax and may pass either end by one frame, which
    // drawCursor() clamps. pressLock makes a held button count as released until the next press.
    if (pressed && !pressLock)
        pressValue = pressValue < pressMax ? pressValue + raw : pressMax;
    else
        pressValue = pressValue > 0.0 ? pressValue - raw : 0.0;

    // This stays last in the frame, because backToMenu() destroys the game. The state is copied
    // first, so nothing reads the game afterwards.
    if (inGame && game) {
        game->update();
        const int state = game->getState();
        if (state == 3) {
            showWindow(MainMenuWindow::kMainMenu);
            backToMenu();
        } else if (state == 4) {
            backToMenu();
        }
    }
}

void MainMenu::render() {
    Canvas* canvas = activeCanvas();
    if (!canvas)
        return;
    // Once the frame has begun, every path has to reach endFrame(); the only early return lies
    // above.
    canvas->beginFrame(0xFF000000u);
    const int w = canvas->getWidth();
    const int h = canvas->getHeight();
    const InputState* input = engine->getDInput() ? engine->getDInput()->getMouse() : nullptr;
    if (inGame && game) {
        // The game goes through the effect chain, while its GUI is drawn by a separate call
        // afterwards.
        canvas->drawThroughPostEffects(*game);
        game->drawGui();
    } else if (!inGame) {
        if (!isWindowVisible(MainMenuWindow::kMainMenu)) {
            // The window picture is a part of a larger sheet: stretch that part, not the sheet.
            if (const Textur* window = menuTexture(MenuTexture::kWindow)) {
                const platform::Rect source = window->getRect();
                canvas->drawTexturInRect(window, &source, {0, 0, w, h}, 1, 1, 0xFFFFFFFFu);
            }
        } else {
            if (background)
                background->draw(0xFFFFFFFFu);
            if (const Textur* copyright = menuTexture(MenuTexture::kCopyright)) {
                const platform::Rect source = copyright->getRect();
                const int pw = source.right - source.left;
                const int ph = source.bottom - source.top;
                canvas->drawSprite(copyright, &source, {1.f, 1.f}, {float(w / 2 - pw / 2), float(h - ph)},
                                   0xFF000000u);
            }
        }
        drawWindows();
        drawPopups(input);
    }
    if (Glittermanager* glitter = engine->getGlittermanager())
        glitter->draw();
    if (TutorialManager* overlay = engine->getTutorialManager())
        overlay->draw();
    // The confirmation box takes precedence: while it exists, the notice box is not drawn.
    if (ResolutionConfirmBox* box = d3d->getConfirmationBox())
        box->draw();
    else
        playerNoticeBox::draw();
    // The cursor is drawn last so that it lies over windows, sparkles and boxes.
    if (!(game && game->hasOwnCursor()))
        drawCursor();
    canvas->endFrame();
}

void MainMenu::drawCursor() {
    Canvas* canvas = activeCanvas();
    const InputState* input = engine->getDInput() ? engine->getDInput()->getMouse() : nullptr;
    if (!canvas || !cursorTexture || !input)
        return;
    // Ten frames of 50 x 50 side by side: the rightmost at rest, the leftmost fully pressed.
    const int frame = std::clamp(int(9.0 * pressValue / pressMax), 0, 9);
    // Halfway, with pressValue at 0.05, 9.0 * 0.5 truncates to frame 4, so the cut starts 50 * 5 =
    // 250 pixels into the sheet.
    const platform::Rect sheet = cursorTexture->getRect();
    const platform::Rect source{sheet.left + 50 * (9 - frame), sheet.top, sheet.left + 50 * (10 - frame),
                                sheet.top + 50};
    // The offset puts the mouse position 7 pixels right and 13 down inside the picture, not at its
    // corner.
    const platform::Vec2 at = input->getPosition();
    canvas->drawSprite(cursorTexture, &source, {1.f, 1.f}, {at.x - 7.f, at.y - 13.f}, 0xFFFFFFFFu);
}

// ---- swap between menu and game ------------------------------------------------------------------

void MainMenu::startGame() {
    // An old game is destroyed before the factory runs, so two games never exist side by side
    // here.
    game.reset();
    logLine(9, 0, "MainMenu::startGame   starte spiel!");
    // The windows still hold picture pointers after this call, so freeWindows() has to follow
    // before anything draws them.
    freeResources();
    freeWindows();
    engine->resetTutorialOverlay();
    tutorialOverlay = nullptr;
    if (MusicPlayer* music = engine->getMusicPlayer())
        music->setVolume(int(musicVolume()));
    if (gameFactory)
        game = gameFactory();
    // The menu stops receiving input but stays registered; backToMenu() activates it again.
    if (DInput* input = engine->getDInput())
        input->deactivateReceiver(this);
    if (game) {
        if (MyPostEffectManager* pe = postEffects(globals))
            pe->setGame(game.get());
        // Set only once the game exists, since update() and render() need both for the game
        // branch.
        inGame = true;
        return;
    }
    // Without a game screen the player would face an empty menu: bring it back.
    logLine(9, 0, "MainMenu::startGame   kein Spiel erstellt!");
    if (DInput* input = engine->getDInput())
        input->activateReceiver(this);
    // Undoes the freeing above in the order that buildMenu() needs: pictures first, then windows.
    loadTextures();
    buildMenu(MainMenuWindow::kMainMenu);
    loadTutorialConfig();
}

void MainMenu::backToMenu() {
    // Cleared first, so the menu no longer counts as in a game while the game is detached and
    // destroyed.
    inGame = false;
    if (game)
        game->detach();
    if (DInput* input = engine->getDInput())
        input->activateReceiver(this);
    game.reset();
    // startGame() gave the chain a raw pointer to the game, so it is withdrawn along with the
    // game's effects.
    if (MyPostEffectManager* pe = postEffects(globals)) {
        pe->setGame(nullptr);
        pe->clearPostEffects();
    }
    restartMusic(musicFile);
    loadTextures();
    buildMenu(MainMenuWindow::kMainMenu);
    loadTutorialConfig();
}
