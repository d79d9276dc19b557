// The real game screen behind the menu's MenuGame. Until the game screen exists the factory makes
// none, and the menu stays on its main window.
#include "frontend/MenuGame.h"

MenuGameFactory gameScreenFactory() {
    return [] { return std::unique_ptr<MenuGame>(); };
}
