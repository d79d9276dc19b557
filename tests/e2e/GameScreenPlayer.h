#pragma once
// The game screen alone on the headless backend, made and torn down as the front end does it,
// and a player's hands on it: clicks sent as the window messages a real mouse sends. The whole-game
// players derive from it and decide in play() what to click next.
#include "core/Application.h"
#include "core/Engine.h"
#include "core/FrameTimer.h"
#include "core/Profil.h"
#include "core/ProfilManager.h"
#include "e2e/LevelFarmer.h"
#include "game/Game.h"
#include "game/GameTypes.h"
#include "gfx/Canvas.h"
#include "gfx/Glitter.h"
#include "gfx/MyGlobals.h"
#include "gfx/MyPostEffectManager.h"
#include "gfx/ResourceArchive.h"
#include "platform/backend/headless/HeadlessWindowBackend.h"
#include "platform/window/WindowSystem.h"
#include "ui/GuiElement.h"
#include "ui/Textmanager.h"
#include "ui/TutorialManager.h"
#include "world/Level.h"
#include "world/LevelItem.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace e2e {

/// Adds the profile a scripted player plays with and makes it the active one: that name, the
/// tutorial off, and the story dialogs it has read already. The caller owns nothing; the profile
/// manager keeps the profile.
inline Profil* addPlayer(const std::string& name, std::vector<std::string> dialogsDone = {}) {
    Profil* p = ProfilManager::getInstance()->addProfil(std::make_unique<Profil>(), true);
    p->name = name;
    p->Tutorial(false);
    p->dialogsDone = std::move(dialogsDone);
    return p;
}

/// Gives the profile every building card, so that the levels that need buildings start.
inline void addEveryCard(Profil& p) {
    for (const char* card : {"Papierm\xFChle", "Goose house", "Windm\xFChle",
                             "B\xE4"
                             "ckerei"}) // ü ü ä
        p.addUpgrade(card);
}

/// Adds the step to the list unless it is the last one there already (a step a player repeats over
/// several frames is noted once).
inline void noteStep(std::vector<std::string>& steps, const std::string& what) {
    if (steps.empty() || steps.back() != what)
        steps.push_back(what);
}

class GameScreenPlayer : public FrontEnd {
public:
    ~GameScreenPlayer() override {
        if (!game)
            return;
        game->detach();
        game.reset();
        auto* globals = myGlobals(Engine::getInstance()->getAPIGlobals());
        if (globals && globals->postEffects) {
            globals->postEffects->setGame(nullptr);
            globals->postEffects->clearPostEffects();
        }
    }

    /// One frame as the front end runs it over a game: the tutorial overlay (its fades and step
    /// timers), the glitter and the post-effect chain's fades (on real time), then the game moves
    /// on; then the player acts unless it is resting.
    void update() override {
        Engine* engine = Engine::getInstance();
        if (TutorialManager* overlay = engine->getTutorialManager())
            overlay->update();
        if (Glittermanager* glitter = engine->getGlittermanager())
            glitter->update();
        if (auto* globals = myGlobals(engine->getAPIGlobals()); globals && globals->postEffects)
            if (const FrameTimer* timer = engine->getFrameTimer())
                globals->postEffects->update(timer->getRawDelta());
        game->update();
        ++frame;
        if (wait > 0) {
            --wait;
            return;
        }
        play();
    }
    void render() override { drawGame(); }
    void buildMenu(int) override {}

    Level* world() const { return game->getLevel() ? game->getLevel()->worldLevel() : nullptr; }
    /// The element of that id in any window of the game screen, or null.
    GuiElement* element(int id) const { return game->findElement(id); }
    /// Moves the mouse to (x, y), presses and releases the left button there, then rests. A
    /// player with a pace of its own takes the click here and sends it later.
    virtual void click(float x, float y, int pause = 4) {
        namespace msg = platform::window::msg;
        ScriptedHands::moveTo(int(x), int(y));
        ScriptedHands::moveTo(int(x), int(y));
        ScriptedHands::pressAt(int(x), int(y), msg::LeftButtonDown, msg::LeftButtonUp);
        wait = pause;
    }
    /// A click at the middle of the element of that id; false when there is none.
    bool clickElement(int id, int pause = 4) {
        GuiElement* e = element(id);
        if (!e)
            return false;
        const GuiRect& r = e->getRect();
        click(float(r.x + r.width / 2), float(r.y + r.height / 2), pause);
        return true;
    }
    /// A click on the level's marker on the selection map, where a player aims at it.
    void clickMarker(const LevelItem& item, int pause = 4) {
        click(item.position.x + 20.f, item.position.y + 20.f, pause);
    }
    /// The tutorial level's marker of that name on the selection map, or null.
    LevelItem* tutorialItem(const std::string& name) const {
        for (const auto& item : game->getTutorialItems())
            if (item->name == name)
                return item.get();
        return nullptr;
    }
    /// The next click through the story dialog, as a player reads it; the move it made.
    FarmMove readStory() {
        const FarmMove move = Farmer::story(*game);
        clickElement(move.element, move.pause);
        return move;
    }
    /// The player rests for that many frames (a look at the screen), whatever it meant to do.
    void rest(int frames) { wait = frames; }
    /// Ends the run as a closed window does; the player acts no more.
    void finish() {
        platform::headless::headlessWindow().injectMessage(Engine::getInstance()->getMainWindow(),
                                                           platform::window::msg::Destroy, 0, 0);
        wait = 1000000;
    }
    /// Past that many frames the player gives up: it adds the line to the log and ends the run;
    /// true when it did.
    bool gaveUpAfter(int frames, std::vector<std::string>& log, const std::string& line) {
        if (frame <= frames)
            return false;
        log.push_back(line);
        finish();
        return true;
    }
    /// What the player's click on the window's close box sends; the player acts no more, and the
    /// run ends as the program closes.
    void close() {
        platform::headless::headlessWindow().injectMessage(Engine::getInstance()->getMainWindow(),
                                                           platform::window::msg::Close, 0, 0);
        closing = true;
        wait = 1000000;
    }

    std::unique_ptr<Game> game;

protected:
    /// What the player does next; called each frame it is not resting.
    virtual void play() {}

    /// Loads the menu's texts and makes the game screen with the post effects hooked to it, as
    /// the front end does; the player sets up its profile first.
    void makeGame() {
        Engine::getInstance()->getTextmanager()->loadTexte("Menu//sprache.lng", resourceArchive(), 0);
        game = std::make_unique<Game>();
        if (auto* globals = myGlobals(Engine::getInstance()->getAPIGlobals()))
            if (globals->postEffects)
                globals->postEffects->setGame(game.get());
    }
    /// The game screen drawn as the front end draws it.
    void drawGame() {
        Canvas* canvas = activeCanvas();
        canvas->beginFrame(0xFF000000u);
        canvas->drawThroughPostEffects(*game);
        game->drawGui(false);
        canvas->endFrame();
    }

    int frame = 0;
    int wait = 30;
    bool closing = false; ///< close() has sent the close box's click
};

} // namespace e2e
