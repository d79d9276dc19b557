#include "game/ShopRules.h"

#include <algorithm>

ShopGrid::ShopGrid(int c, int r, int w, int h, int elemWidth, int elemHeight)
    : columns(std::max(c, 1)), rows(std::max(r, 1)), width(w), height(h) {
    cellWidth = 0.9 * w / columns;
    cellHeight = 0.8 * h / rows;
    if (elemWidth > 0 && elemHeight > 0) {
        const double s = std::min(cellWidth / elemWidth, (cellHeight - 20.0) / elemHeight);
        cardWidth = elemWidth * s;
        cardHeight = elemHeight * s;
    }
}

int ShopGrid::cardX(int i) const {
    return int(0.05 * width + (i % columns) * cellWidth + 5.0);
}

int ShopGrid::cardY(int i) const {
    return int(0.025 * height + (i / columns) * cellHeight + 5.0);
}

int ShopGrid::pointsX() const {
    return int(0.05 * width + (columns - 1) * cellWidth);
}

int ShopGrid::pointsY() const {
    // The column count for the row as well: the panel sits below the cards of a square grid.
    return int(0.025 * height + (columns - 1) * cellHeight);
}

CardOffer chooseOffer(const std::vector<int>& kosten, int profileLevel, int highestStage, bool unlocked,
                      int points) {
    CardOffer offer;
    const int n = int(kosten.size());
    const int level = std::max(profileLevel, 0);
    // The last index a level reaches: a sold-out card keeps showing the picture of its top level.
    offer.index = n > 0 ? std::min(level, n - 1) : 0;
    if (n == 0 || level >= n || (highestStage >= 0 && level >= highestStage)) {
        offer.soldOut = true;
        return offer;
    }
    offer.price = kosten[std::size_t(level)];
    offer.buyable = unlocked;
    offer.clickable = unlocked && offer.price <= points;
    return offer;
}
