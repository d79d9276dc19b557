// The real game screen behind the menu's MenuGame: a Game made while a profile is active, stepped,
// drawn and detached through its own surface. Deleting the holder deletes the Game (which saves).
#include "frontend/MenuGame.h"
#include "game/Game.h"

namespace {

class GameScreen final : public MenuGame {
public:
    GameScreen() : game(std::make_unique<Game>()) {}

    void update() override { game->update(); }
    int getState() const override { return int(game->getState()); }
    void drawScene() override { game->drawScene(); }
    void drawGui() override { game->drawGui(false); }
    bool hasOwnCursor() override { return game->hasOwnCursor(); }
    void detach() override { game->detach(); }
    Game* getGameScreen() override { return game.get(); }

private:
    std::unique_ptr<Game> game;
};

} // namespace

MenuGameFactory gameScreenFactory() {
    return [] { return std::unique_ptr<MenuGame>(std::make_unique<GameScreen>()); };
}
