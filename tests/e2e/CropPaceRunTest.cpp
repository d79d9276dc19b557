// The sample's crops and goose hens at a person's pace, through the game's own input on the
// headless backend.
//
// Crops: on a farm where every seed is offered, a player sows one kind on two fields, waters the
// first 1.5 s after sowing, as the tutorials say ("water it at once"), and leaves the second dry,
// then watches both as the field's hover text and its hint picture tell it. The watered crop must
// ripen before it reads "Badly needs water!" and stand ripe for half a minute, time for a person
// who is busy at the market or with a tip to come back, cut and carry it; the dry one must show
// its thirst drop a quarter of a minute before it withers, time to notice and water it. Maize and
// sugar cane, the crops that sell best, need the well: left dry they wither before they are ripe,
// while a player who waters them when the game says so (the can over the field, the drop) brings
// them to ripeness with one or two buckets, at either difficulty.
//
// Goose hens: the goose farm with the tutorial on. Its tip about feeding the hen must show as the
// level starts to run, and a player who reads it and then does nothing must still have the hen
// after two minutes: the first hunger leaves a person time to grow and store maize.
#include "e2e/PersonPacedPlayer.h"
#include "e2e/SampleRun.h"

#include "core/Node.h"
#include "core/Profil.h"
#include "core/ProfilManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

namespace {

using e2e::CampaignPlayer;
using e2e::PersonPace;
using e2e::PersonPacedPlayer;

/// The levels before the named one (the profile has won them), and whether it was found.
bool levelsBefore(const std::string& name, std::vector<std::string>& before) {
    const std::vector<std::string> levels = e2e::sampleLevelNames();
    const auto at = std::find(levels.begin(), levels.end(), name);
    before.assign(levels.begin(), at);
    return at != levels.end();
}

// ---- crops

/// What the player saw of one field, in seconds of played time (-1: never).
struct FieldWatch {
    double sown = -1.0;
    double ripe = -1.0;
    double badlyThirsty = -1.0;
    /// The thirst drop over the field (the plant needs attention and has not withered).
    double drop = -1.0;
    double withered = -1.0;

    void look(Feld* f, double now) {
        const std::string text = f->getTooltip();
        if (sown < 0.0 && f->getFirstPflanze())
            sown = now;
        if (ripe < 0.0 && text == "Full-grown!")
            ripe = now;
        if (badlyThirsty < 0.0 && text.find("Badly needs water!") != std::string::npos)
            badlyThirsty = now;
        if (withered < 0.0 && text.rfind("Withered!", 0) == 0)
            withered = now;
        const Pflanze* p = f->getFirstPflanze();
        if (drop < 0.0 && p && !p->isWithered() && p->needsAttention())
            drop = now;
    }
};

/// A player that sows the crop of one seed button on the first two fields of a running level and
/// watches both; what it does once they are sown is its own.
class TwoFieldSower : public CampaignPlayer {
protected:
    /// Plays the level's start, then sows both fields. Returns the level once both are sown (the
    /// fields looked at this frame), null while it is still sowing or the level is not running.
    Level* sowBoth(int seedButton, FieldWatch& watered, FieldWatch& dry, std::vector<Feld*>& fields) {
        Level* level = world();
        if (game->getState() != kLevelRunning || !level) {
            CampaignPlayer::play();
            return nullptr;
        }
        fields = level->getFelder();
        if (fields.size() < 2) {
            notes.push_back("fewer than two fields");
            finish();
            return nullptr;
        }
        const double now = level->getPlayedTime();
        watered.look(fields[0], now);
        dry.look(fields[1], now);
        if (game->getToolMode() == 0 && watered.sown < 0.0) {
            clickElement(seedButton, 2);
            return nullptr;
        }
        if (watered.sown < 0.0) {
            clickField(fields[0]);
            return nullptr;
        }
        if (dry.sown < 0.0) {
            clickField(fields[1]);
            return nullptr;
        }
        return level;
    }

    void clickField(const Feld* f) {
        const platform::Rect b = f->getPoly()->getBoundingRect();
        click(float(b.left + b.right) / 2.f, float(b.top + b.bottom) / 2.f + 15.f, 2);
    }
};

/// Sows the crop of one seed button on the first two fields, waters the first once, 1.5 s after
/// sowing it, and watches both until they have withered.
class CropWatcher final : public TwoFieldSower {
public:
    static inline int seedButton = gameId::kSeedPapyrus;
    static inline FieldWatch watered;
    static inline FieldWatch dry;
    static inline int wellLoadsUsed = 0;

protected:
    void play() override {
        std::vector<Feld*> fields;
        Level* level = sowBoth(seedButton, watered, dry, fields);
        if (!level)
            return;
        const double now = level->getPlayedTime();
        if (!wateredOnce && now >= watered.sown + PersonPace::kBeforeClick) {
            wateredOnce = true;
            loadsBefore = level->getBrunnenLoads();
            clickField(fields[0]);
            return;
        }
        if (wateredOnce && wellLoadsUsed == 0)
            wellLoadsUsed = loadsBefore - level->getBrunnenLoads();
        if ((watered.withered >= 0.0 && dry.withered >= 0.0) || now > 300.0)
            finish();
    }

private:
    bool wateredOnce = false;
    int loadsBefore = 0;
};

struct Crop {
    const char* name;
    int seedButton;
};

void PrintTo(const Crop& c, std::ostream* os) {
    *os << c.name;
}

class CropPace : public ::testing::TestWithParam<Crop> {};

TEST_P(CropPace, AWateredCropRipensInTimeToCutAndADryOneShowsItsThirstInTimeToWater) {
    E2E_SKIP_WITHOUT_SAMPLE_DATA();
    std::vector<std::string> before;
    ASSERT_TRUE(levelsBefore("Level 2", before)) << "a farm that offers every seed";
    e2e::SampleRun run;
    platform::manualClock().setPresentStepMillis(48);
    CampaignPlayer::startOneLevel(before);
    CropWatcher::seedButton = GetParam().seedButton;
    CropWatcher::watered = {};
    CropWatcher::dry = {};
    CropWatcher::wellLoadsUsed = 0;
    EXPECT_EQ(e2e::SampleRun::run<CropWatcher>(), 0);

    const FieldWatch& w = CropWatcher::watered;
    const FieldWatch& d = CropWatcher::dry;
    ASSERT_GE(w.sown, 0.0) << CampaignPlayer::joinedNotes();
    ASSERT_GE(d.sown, 0.0);
    EXPECT_EQ(CropWatcher::wellLoadsUsed, 1) << "the second click on the field poured a bucket";
    ASSERT_GE(w.ripe, 0.0) << "the watered crop ripened";
    ASSERT_GE(w.withered, 0.0);
    std::fprintf(stderr,
                 "%s: watered ripe at %.1f s, withered %.1f s later; dry drop at %.1f s, withered "
                 "%.1f s later\n",
                 GetParam().name, w.ripe - w.sown, w.withered - w.ripe, d.drop - d.sown, d.withered - d.drop);
    // A person away at the market or reading a tip for a while still finds the ripe crop
    // standing: half a minute from ripe to withered.
    EXPECT_GE(w.withered - w.ripe, 30.0) << "time to come back, cut and carry";
    if (w.badlyThirsty >= 0.0) {
        EXPECT_GT(w.badlyThirsty, w.ripe) << "one bucket at sowing carries the crop to ripeness";
    }
    // The thirst drop over the field is the warning a person sees, ripe or not: a quarter of a
    // minute before the crop withers.
    ASSERT_GE(d.drop, 0.0) << "the dry crop showed its thirst";
    ASSERT_GE(d.withered, 0.0);
    EXPECT_GE(d.withered - d.drop, 15.0) << "time to notice the thirst and water";
}

INSTANTIATE_TEST_SUITE_P(SampleCrops, CropPace,
                         ::testing::Values(Crop{"Papyrus", gameId::kSeedPapyrus},
                                           Crop{"Maize", gameId::kSeedMais},
                                           Crop{"SugarCane", gameId::kSeedZuckerrohr}),
                         [](const auto& info) { return std::string(info.param.name); });

/// Sows the crop of one seed button on the first two fields and never waters the second. The
/// first it waters as the tutorials tell a person to: once the pointer over it shows the watering
/// can (at once at the normal difficulty, once the plant has drunk a quarter of its water at
/// Easy), and again when its thirst drop has shown for a while before it is ripe, each click sent
/// at a person's pace. A ripe crop is left standing, so that its time from ripe to withered shows.
class ToldWaterer final : public TwoFieldSower {
public:
    static inline int seedButton = gameId::kSeedMais;
    static inline FieldWatch watered;
    static inline FieldWatch dry;
    /// Buckets poured on the watered field.
    static inline int buckets = 0;

protected:
    void play() override {
        std::vector<Feld*> fields;
        Level* level = sowBoth(seedButton, watered, dry, fields);
        if (!level)
            return;
        const double now = level->getPlayedTime();
        if (loadsBefore >= 0) {
            buckets += loadsBefore - level->getBrunnenLoads();
            loadsBefore = -1;
        }
        if (const Pflanze* p = fields[0]->getFirstPflanze();
            p && !p->isWithered() && watered.ripe < 0.0 && level->getBrunnenLoads() > 0) {
            if (canSince < 0.0 && (level->getSchwere() != 0 || p->needsWater()))
                canSince = now;
            if (!p->needsAttention())
                dropSince = -1.0;
            else if (dropSince < 0.0)
                dropSince = now;
            const bool first = buckets == 0 && canSince >= 0.0 && now >= canSince + PersonPace::kBeforeClick;
            const bool again = buckets > 0 && dropSince >= 0.0 &&
                               now >= dropSince + PersonPace::kNoticePlant + PersonPace::kBeforeClick;
            if (first || again) {
                loadsBefore = level->getBrunnenLoads();
                dropSince = -1.0;
                clickField(fields[0]);
                return;
            }
        }
        if ((watered.withered >= 0.0 && dry.withered >= 0.0) || now > 400.0)
            finish();
    }

private:
    double canSince = -1.0;
    double dropSince = -1.0;
    int loadsBefore = -1;
};

struct ValuableCrop {
    const char* name;
    int seedButton;
    /// The profile's difficulty: 1 normal, 0 easy (a click waters only a field that needs it).
    int schwere;
};

void PrintTo(const ValuableCrop& c, std::ostream* os) {
    *os << c.name;
}

class ValuableCropPace : public ::testing::TestWithParam<ValuableCrop> {};

// Maize and sugar cane are worth the well: left dry they wither before they are ripe, while one
// or two buckets given when the game tells a person to carry them to ripeness and half a minute
// of standing ripe.
TEST_P(ValuableCropPace, WithersUnwateredAndRipensForAPersonWhoWatersWhenTold) {
    E2E_SKIP_WITHOUT_SAMPLE_DATA();
    std::vector<std::string> before;
    ASSERT_TRUE(levelsBefore("Level 2", before)) << "a farm that offers every seed";
    e2e::SampleRun run;
    platform::manualClock().setPresentStepMillis(48);
    CampaignPlayer::startOneLevel(before, 0, GetParam().schwere);
    ToldWaterer::seedButton = GetParam().seedButton;
    ToldWaterer::watered = {};
    ToldWaterer::dry = {};
    ToldWaterer::buckets = 0;
    EXPECT_EQ(e2e::SampleRun::run<ToldWaterer>(), 0);

    const FieldWatch& w = ToldWaterer::watered;
    const FieldWatch& d = ToldWaterer::dry;
    ASSERT_GE(w.sown, 0.0) << CampaignPlayer::joinedNotes();
    ASSERT_GE(d.sown, 0.0);
    std::fprintf(
        stderr, "%s: dry withered at %.1f s; watered with %d buckets ripe at %.1f s, withered %.1f s later\n",
        GetParam().name, d.withered - d.sown, ToldWaterer::buckets, w.ripe - w.sown, w.withered - w.ripe);
    ASSERT_GE(d.withered, 0.0) << "the dry crop withered";
    EXPECT_LT(d.ripe, 0.0) << "the dry crop ripened at " << d.ripe - d.sown
                           << " s without a drop from the well";
    EXPECT_GE(ToldWaterer::buckets, 1);
    EXPECT_LE(ToldWaterer::buckets, 2) << "one or two buckets carry the crop";
    ASSERT_GE(w.ripe, 0.0) << "the watered crop ripened";
    ASSERT_GE(w.withered, 0.0);
    EXPECT_GE(w.withered - w.ripe, 30.0) << "time to come back, cut and carry";
}

INSTANTIATE_TEST_SUITE_P(SampleCrops, ValuableCropPace,
                         ::testing::Values(ValuableCrop{"Maize", gameId::kSeedMais, 1},
                                           ValuableCrop{"MaizeEasy", gameId::kSeedMais, 0},
                                           ValuableCrop{"SugarCane", gameId::kSeedZuckerrohr, 1},
                                           ValuableCrop{"SugarCaneEasy", gameId::kSeedZuckerrohr, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- goose hens

/// Reads the goose farm's tips as a person does and then leaves the farm alone, watching its hen.
class GooseWatcher final : public PersonPacedPlayer {
public:
    /// Played time when the level first ran, and the name of the tip showing then.
    static inline double firstRunning = -1.0;
    static inline std::string tipAtStart;
    /// Played time when the first hen died (-1: none did).
    static inline double firstDeath = -1.0;
    static inline int hensAtStart = 0;

protected:
    void play() override {
        Level* level = world();
        TutorialManager* overlay = Engine::getInstance()->getTutorialManager();
        const TutorialDialog* tip = overlay ? overlay->getRunning() : nullptr;
        if (game->getState() == kLevelRunning && level && firstRunning < 0.0) {
            firstRunning = level->getPlayedTime();
            tipAtStart = tip && tip->getCurrentStep() ? tip->name : "";
            hensAtStart = int(level->getTiere("Goose hen").size());
        }
        if (game->getState() != kLevelRunning || !level || (tip && tip->getCurrentStep())) {
            PersonPacedPlayer::play();
            return;
        }
        for (Tiere* t : level->getTiere("Goose hen"))
            if (t->isDead() && firstDeath < 0.0)
                firstDeath = level->getPlayedTime();
        if (firstDeath >= 0.0 || level->getPlayedTime() > 240.0)
            finish();
    }
};

TEST(GoosePace, TheFeedingTipShowsAsTheFarmStartsAndTheHenWaitsForAPersonToLearnIt) {
    E2E_SKIP_WITHOUT_SAMPLE_DATA();
    std::vector<std::string> before;
    ASSERT_TRUE(levelsBefore("Level 4", before)) << "the goose farm";
    e2e::SampleRun run;
    platform::manualClock().setPresentStepMillis(48);
    CampaignPlayer::startOneLevel(before, 3000);
    CampaignPlayer::setup.tutorial = true;
    CampaignPlayer::setup.tutorialsDone = {"Levelauswahl", "Tutorial1", "Tutorial2", "Tutorial3",
                                           "Tutorial4",    "Tutende",   "Shop_Menu"};
    CampaignPlayer::setup.dialogsDone = {"Dialog1", "Dialog2"};
    PersonPacedPlayer::faults.clear();
    PersonPacedPlayer::stepsRead.clear();
    GooseWatcher::firstRunning = -1.0;
    GooseWatcher::tipAtStart.clear();
    GooseWatcher::firstDeath = -1.0;
    GooseWatcher::hensAtStart = 0;
    EXPECT_EQ(e2e::SampleRun::run<GooseWatcher>(), 0);

    const std::string steps = testing::PrintToString(PersonPacedPlayer::stepsRead);
    ASSERT_GE(GooseWatcher::firstRunning, 0.0) << CampaignPlayer::joinedNotes() << steps;
    EXPECT_LT(GooseWatcher::firstRunning, 1.0);
    EXPECT_EQ(GooseWatcher::tipAtStart, "Goose hen") << "the feeding tip shows as the farm starts to run";
    EXPECT_EQ(GooseWatcher::hensAtStart, 1);
    // Grown, cut, carried and fed at a person's pace, the first cob reaches the goose house a good
    // minute after the start; the hen waits twice that.
    EXPECT_TRUE(GooseWatcher::firstDeath < 0.0 || GooseWatcher::firstDeath >= 150.0)
        << "the hen starved at " << GooseWatcher::firstDeath << " s";
    EXPECT_GE(GooseWatcher::firstDeath, 0.0) << "an unfed hen still starves at the normal difficulty";
    EXPECT_TRUE(PersonPacedPlayer::faults.empty()) << testing::PrintToString(PersonPacedPlayer::faults);
}

} // namespace
