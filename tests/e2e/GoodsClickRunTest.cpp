// Goods lying on a field, at the window sizes a player uses, played through the game's own input on
// the headless backend with the sample data. The player takes the papyrus seed, sows the first
// field of the first level, waters it, harvests it when it is ripe and then, with the seed still in
// hand, clicks 30 pixels beside the middle of the bundle that lies on the now empty field, as a
// person aiming at it does. That click stores the bundle or does nothing: it never sows the field
// again (10 coins spent and the bundle left to vanish). The bundle is drawn large enough to be seen
// and hit at every size.
#include "e2e/CampaignPlayer.h"
#include "e2e/SampleRun.h"
#include "e2e/TextWatch.h"

#include "world/objects/Feld.h"
#include "world/objects/Rohstoff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using e2e::CampaignPlayer;

/// The part of an item's picture that is drawn (texels a person sees), in screen pixels; empty
/// when nothing of it is opaque.
platform::Rect drawnPart(Rohstoff& item) {
    const platform::Vec2 p = item.getPosition(false);
    const int w = int(item.getFrameWidth());
    const int h = int(item.getFrameHeight());
    platform::Rect seen{int(p.x) + w, int(p.y) + h, int(p.x), int(p.y)};
    Mouse m;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            m.x = p.x + float(x) + 0.5f;
            m.y = p.y + float(y) + 0.5f;
            if (!item.isFrameOpaqueAt(&m))
                continue;
            const int sx = int(p.x) + x;
            const int sy = int(p.y) + y;
            seen = {std::min(seen.left, sx), std::min(seen.top, sy), std::max(seen.right, sx + 1),
                    std::max(seen.bottom, sy + 1)};
        }
    return seen.right > seen.left ? seen : platform::Rect{};
}

/// What became of the click beside the bundle.
struct NearMiss {
    bool clicked = false;
    bool sowed = false;
    bool stored = false;
    int moneyBefore = 0;
    int moneyAfter = 0;
    platform::Rect bundle{};
    std::string notes;
};

/// Sows, waters and harvests the first field, then clicks beside the bundle at the given angle.
class NearMisser final : public CampaignPlayer {
public:
    /// The direction of the click from the bundle's middle, in degrees (0: right, 90: below).
    static inline double angle = 0.0;
    static inline NearMiss result;

protected:
    void play() override {
        Level* level = world();
        if (game->getState() != kLevelRunning || !level) {
            CampaignPlayer::play();
            return;
        }
        if (gaveUpAfter(20000, CampaignPlayer::notes, "the run got stuck"))
            return;
        Feld* field = level->getFelder().empty() ? nullptr : level->getFelder().front();
        if (!field) {
            result.notes = "no field";
            finish();
            return;
        }
        if (result.clicked) {
            // A look at what the click did.
            result.moneyAfter = level->getMoney();
            shoot("stored");
            result.sowed = field->getFirstPflanze() != nullptr;
            result.stored = std::none_of(level->getGoods().begin(), level->getGoods().end(),
                                         [](const Rohstoff* r) { return !r->removeOnArrival; });
            finish();
            return;
        }
        if (game->getToolMode() == 0) {
            clickElement(gameId::kSeedPapyrus, 4);
            return;
        }
        if (!harvested) {
            if (!field->getFirstPflanze()) {
                clickField(*field);
                return;
            }
            if (!watered && field->getFirstPflanze()) {
                watered = true;
                clickField(*field);
                wait = 30;
                return;
            }
            if (field->isHarvestable() && !field->isBusy()) {
                harvested = true;
                clickField(*field);
                wait = 10;
            }
            return;
        }
        if (field->isBusy() || level->getGoods().empty())
            return;
        Rohstoff* bundle = level->getGoods().front();
        result.bundle = drawnPart(*bundle);
        shoot("lying");
        const platform::Rect& b = result.bundle;
        const double rad = angle * 3.14159265358979 / 180.0;
        const float x = float((b.left + b.right) / 2.0 + 30.0 * std::cos(rad));
        const float y = float((b.top + b.bottom) / 2.0 + 30.0 * std::sin(rad));
        result.moneyBefore = level->getMoney();
        result.clicked = true;
        click(x, y, 20);
    }

private:
    /// With DW_GOODS_SHOTS naming a folder, the screen as the player sees it now, as a PNG.
    void shoot(const std::string& what) {
        const char* folder = std::getenv("DW_GOODS_SHOTS");
        Canvas* canvas = activeCanvas();
        if (!folder || !canvas)
            return;
        canvas->beginFrame(0xFF000000u);
        canvas->drawThroughPostEffects(*game);
        game->drawGui(false);
        canvas->saveBackBuffer(std::string(folder) + "/goods-" + std::to_string(canvas->getWidth()) + "-" +
                               what + ".png");
        canvas->endFrameUnshown();
    }
    void clickField(const Feld& f) {
        const platform::Rect b = f.getPoly()->getBoundingRect();
        click(float(b.left + b.right) / 2.f, float(b.top + b.bottom) / 2.f + 15.f, 4);
    }
    bool watered = false;
    bool harvested = false;
};

struct Aim {
    int width;
    int height;
    double angle;
};

void PrintTo(const Aim& a, std::ostream* os) {
    *os << a.width << "x" << a.height << " at " << a.angle << " degrees";
}

class GoodsClickRun : public ::testing::TestWithParam<Aim> {};

TEST_P(GoodsClickRun, AClickBesideALyingBundleStoresItOrDoesNothingButNeverSows) {
    E2E_SKIP_WITHOUT_SAMPLE_DATA();
    const std::vector<std::string> levels = e2e::sampleLevelNames();
    const auto first = std::find(levels.begin(), levels.end(), "Level 1");
    ASSERT_NE(first, levels.end());
    e2e::SampleRun run;
    ASSERT_TRUE(run.setWindowSize(GetParam().width, GetParam().height));
    platform::manualClock().setPresentStepMillis(48);
    CampaignPlayer::startOneLevel({levels.begin(), first});
    NearMisser::angle = GetParam().angle;
    NearMisser::result = {};
    EXPECT_EQ(e2e::SampleRun::run<NearMisser>(), 0);

    const NearMiss& r = NearMisser::result;
    ASSERT_TRUE(r.clicked) << r.notes << CampaignPlayer::joinedNotes();
    EXPECT_FALSE(r.sowed) << "the click beside the bundle " << e2e::showRect(r.bundle) << " sowed the field";
    EXPECT_EQ(r.moneyAfter, r.moneyBefore) << "no coins are spent";
    // A bundle a person sees at a glance and aims at: 40 pixels each way at every size (its
    // picture is not scaled with the screen, so the largest screen is where it looks smallest).
    const int least = 40;
    EXPECT_GE(r.bundle.right - r.bundle.left, least) << e2e::showRect(r.bundle);
    EXPECT_GE(r.bundle.bottom - r.bundle.top, least) << e2e::showRect(r.bundle);
    std::fprintf(stderr, "bundle %s, %s\n", e2e::showRect(r.bundle).c_str(),
                 r.stored ? "stored" : "still lying");
}

std::vector<Aim> aims() {
    std::vector<Aim> out;
    for (const auto& [w, h] : {std::pair{800, 600}, std::pair{1024, 768}, std::pair{1920, 1080}})
        for (double a = 0.0; a < 360.0; a += 45.0)
            out.push_back({w, h, a});
    return out;
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, GoodsClickRun, ::testing::ValuesIn(aims()), [](const auto& info) {
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) + "_" +
           std::to_string(int(info.param.angle));
});

} // namespace
