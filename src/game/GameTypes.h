#pragma once
// The small records and numbers of the game screen: its states, its windows, the element ids
// that its click routing and its drawing dispatch on, the texture slots and the seed buttons.
#include <cmath>
#include <limits>
#include <string>

class GuiElement;

/// A points total as an int, held at the int range's ends instead of wrapping (a profile edited
/// to huge numbers); NaN counts as 0.
inline int saturatedPoints(double value) {
    if (std::isnan(value))
        return 0;
    if (value >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(value);
}

/// The game screen's state; the front end reads it after every Game::update.
enum GameState : int {
    kUnderConstruction = 0,
    kLevelRunning = 1,
    /// A window over the paused level: level start, pause menu, market window.
    kLevelPaused = 2,
    kBackToMenu = 3,
    /// Read by the front end like kBackToMenu, without showing its main window; never set here.
    kLeaveQuietly = 4,
    kLevelWon = 5,
    kLevelLost = 6,
    kLevelSelection = 7,
    kStoryDialog = 8,
    kLevelQuestion = 9,
};

/// The game screen's eight windows.
namespace gameWindow {
inline constexpr int kHud = 0;
inline constexpr int kMap = 1;
inline constexpr int kLevelStart = 2;
inline constexpr int kWon = 3;
inline constexpr int kLost = 4;
inline constexpr int kStoryDialog = 5;
inline constexpr int kShop = 6;
inline constexpr int kTutorialFirst = 7;
inline constexpr int kCount = 8;
} // namespace gameWindow

/// Element ids of the game screen's windows.
namespace gameId {
inline constexpr int kHudRoot = 0;
inline constexpr int kSeedPapyrus = 2;
inline constexpr int kSeedZuckerrohr = 3;
inline constexpr int kSeedMais = 4;
inline constexpr int kMarketPanel = 5;
inline constexpr int kMarketOk = 6;
inline constexpr int kMarketCancel = 7;
inline constexpr int kLoadColumn = 8;
inline constexpr int kFenceLeft = 10;
inline constexpr int kFenceRight = 11;
inline constexpr int kPauseButton = 12;
inline constexpr int kQuestionPanel = 13;
inline constexpr int kQuestionYes = 14;
inline constexpr int kQuestionNo = 15;
inline constexpr int kPauseWindow = 16;
inline constexpr int kResume = 17;
inline constexpr int kToMainMenu = 18;
inline constexpr int kToSelection = 19;
inline constexpr int kRestart = 20;
inline constexpr int kLevelStartPanel = 21;
inline constexpr int kLevelStartOk = 22;
inline constexpr int kWonPanel = 23;
inline constexpr int kWonOk = 24;
inline constexpr int kLostPanel = 25;
inline constexpr int kLostOk = 26;
inline constexpr int kMapRoot = 27;
inline constexpr int kMapBack = 28;
inline constexpr int kMapShop = 29;
inline constexpr int kBackQuestion = 30;
inline constexpr int kBackYes = 31;
inline constexpr int kBackNo = 32;
inline constexpr int kShopRoot = 33;
inline constexpr int kShopClose = 34;
inline constexpr int kShopPoints = 35;
inline constexpr int kDemolishQuestion = 36;
inline constexpr int kDemolishYes = 37;
inline constexpr int kDemolishNo = 38;
inline constexpr int kStoryRoot = 39;
inline constexpr int kStorySkip = 40;
inline constexpr int kStoreRow = 100;
inline constexpr int kTakeOne = 300;
inline constexpr int kTakeAll = 500;
inline constexpr int kBuyRow = 700;
inline constexpr int kOrderMore = 900;
inline constexpr int kOrderLess = 1100;
inline constexpr int kFirstCard = 1300;
inline constexpr int kLastCard = 1400;
inline constexpr int kNoticeRoot = 1401;
inline constexpr int kNoticeYes = 1402;
inline constexpr int kNoticeNo = 1403;
/// Each market row range holds ids base .. base + 100.
inline constexpr int kRowRange = 100;
} // namespace gameId

/// Slots of the game screen's texture list.
namespace gameTex {
inline constexpr int kShopHg = 1;
inline constexpr int kShopButton = 2;
inline constexpr int kShopElem = 3;
inline constexpr int kShopPanel = 4;
inline constexpr int kTabelleStern = 5;
inline constexpr int kIngamePanel = 6;
inline constexpr int kSellGold = 7;
inline constexpr int kZaunLinks = 8;
inline constexpr int kZaunRechts = 9;
inline constexpr int kMenue = 10;
inline constexpr int kInformationsfenster = 11;
inline constexpr int kKaestchenGold = 12;
inline constexpr int kKaestchenSilber = 13;
inline constexpr int kKaestchenGesamt = 14;
inline constexpr int kButtonKurz = 15;
inline constexpr int kButtonKurz2 = 16;
inline constexpr int kButtonLang = 17;
inline constexpr int kButtonLang2 = 18;
inline constexpr int kButton = 19;
inline constexpr int kButton2 = 20;
inline constexpr int kBuyPapyrus = 21;
inline constexpr int kBuyPapyrusA = 22;
inline constexpr int kBuyZuckerrohr = 23;
inline constexpr int kBuyZuckerrohrA = 24;
inline constexpr int kBuyMais = 25;
inline constexpr int kBuyMaisA = 26;
inline constexpr int kGold = 30;
inline constexpr int kItemBg = 32;
inline constexpr int kCount = 33;
} // namespace gameTex

/// Indices of the five state pictures of level items.
namespace levelPicture {
inline constexpr int kUnsolved = 0;
inline constexpr int kSolved = 1;
inline constexpr int kCopper = 2;
inline constexpr int kSilver = 3;
inline constexpr int kGold = 4;
inline constexpr int kCount = 5;
} // namespace levelPicture

/// One seed button of the HUD: the plant it sows and the seed type it chooses. The button keeps
/// the seed type as its shared value, so its drawing can grey it while another seed is chosen.
class SeedOffer {
public:
    /// Stores the values, sets the button's shared value to the seed type and its share flag.
    SeedOffer(GuiElement* button, std::string plantName, int seedType);

    GuiElement* button = nullptr;
    std::string plantName;
    int seedType = 0;
};
