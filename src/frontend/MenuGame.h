#pragma once
// What the front end needs of the running game screen: the per-frame step, the state it reads
// after each step (3 and 4 ask for the main menu), the scene and the windows drawn over it, the
// custom-cursor question and the detach before deletion. The menu owns the one MenuGame while the
// game runs; deleting it deletes the game screen (which saves the game).
//
// GameScreenFactory makes the real one (GameScreen.cpp); tests hand the menu factories of their
// own. Main thread only.
#include "gfx/MyPostEffectManager.h"

#include <functional>
#include <memory>

class Game;

class MenuGame : public PostEffectScene {
public:
    /// Deletes the game screen.
    ~MenuGame() override = default;

    /// One frame of the game screen on the scaled frame time.
    virtual void update() = 0;
    /// The game screen's state (GameState): 3 and 4 end it.
    virtual int getState() const = 0;
    /// The game's windows over the scene, inside the front end's sprite batch.
    virtual void drawGui() = 0;
    /// True while the game draws a tool cursor of its own instead of the menu's cursor.
    virtual bool hasOwnCursor() = 0;
    /// Stops the sounds and takes the game out of the input service, whose inactive receivers
    /// become active again.
    virtual void detach() = 0;
    /// The game screen itself, for tools and whole-program tests; null for a stand-in.
    virtual Game* getGameScreen() { return nullptr; }
};

/// Makes a new game screen, which registers itself as an input receiver; null when it cannot.
using MenuGameFactory = std::function<std::unique_ptr<MenuGame>()>;

/// The factory of the real game screen.
MenuGameFactory gameScreenFactory();
