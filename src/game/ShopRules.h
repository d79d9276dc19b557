#pragma once
// The card shop's rules that need no window: where the cards of a grid sit on the back buffer,
// and which level a card offers, at what price and whether it can be bought now.
#include <vector>

/// The grid of "Size" columns x rows on a back buffer of width x height, for cards drawn from a
/// picture of elemWidth x elemHeight. Columns and rows must be at least 1.
struct ShopGrid {
    ShopGrid(int columns, int rows, int width, int height, int elemWidth, int elemHeight);

    int columns = 1;
    int rows = 1;
    int width = 0;
    int height = 0;
    double cellWidth = 0.0;
    double cellHeight = 0.0;
    double cardWidth = 0.0;
    double cardHeight = 0.0;

    /// The top-left corner of card i (row by row), truncated to whole pixels.
    int cardX(int i) const;
    int cardY(int i) const;
    /// The points panel: in the last cell of a square grid of "columns" cells a side.
    int pointsX() const;
    int pointsY() const;
};

/// What a card shows and whether a click buys it.
struct CardOffer {
    /// The level index whose price (and picture) the card shows: the profile level, at most the
    /// last index (so a sold-out card shows its last picture).
    int index = 0;
    /// 0 when sold out.
    int price = 0;
    bool soldOut = false;
    /// Unlocked and not sold out: a purchase is possible once the points allow it.
    bool buyable = false;
    /// buyable and affordable now.
    bool clickable = false;
};

/// The offer of a card with the prices "KOSTEN" for a profile level (0 when the profile does not
/// hold the upgrade). highestStage caps the level a purchase may reach (the highest stage the
/// level data defines for it; below 0: no cap), so that a card never raises a stage the data
/// does not have. unlocked: the card's "UNLOCK_AFTER_LEVEL" level has been won.
CardOffer chooseOffer(const std::vector<int>& kosten, int profileLevel, int highestStage, bool unlocked,
                      int points);
