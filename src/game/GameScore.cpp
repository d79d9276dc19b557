// Medals and points: the medal picture a best time earns, the points of a won finish and whether
// a level of the main list counts as completed.
#include "game/Game.h"

#include "world/LevelItem.h"

void Game::updateMedal(LevelItem* item) {
    if (!item)
        return;
    int picture = levelPicture::kSolved;
    if (item->bestTime < item->goldTime)
        picture = levelPicture::kGold;
    else if (item->bestTime < item->silverTime)
        picture = levelPicture::kSilver;
    else if (item->bestTime < item->silverTime + 90.0)
        picture = levelPicture::kCopper;
    if (TexDetails* details = stateDetails[std::size_t(picture)])
        item->setState(details);
}

void Game::addScore(LevelItem* item) {
    if (!item || item->finishCount <= 0)
        return;
    double base = 200.0;
    if (item->bestTime < item->goldTime)
        base = 700.0;
    else if (item->bestTime < item->silverTime)
        base = 550.0;
    else if (item->bestTime < item->silverTime + 90.0)
        base = 400.0;
    // Tutorial levels pay for their first win only.
    if (item->name.find("Tutorial") != std::string::npos && item->finishCount > 1)
        return;
    points = saturatedPoints(double(points) + base / double(item->finishCount));
}

bool Game::isLevelCompleted(int n) const {
    if (n == 0)
        return true;
    if (n < 0 || n > int(levelItems.size()))
        return false;
    return levelItems[std::size_t(n - 1)]->bestTime > 0.0;
}
