#pragma once
// A campaign player with a person's pace: every click is sent at least 1.5 s of game time after
// the player decided on it, a plant's change (a thirst drop, a ripe or withered field) is noticed
// 3 s after it shows, and each tutorial step is read (a moment per word) before the player does
// what it says, and only that: the element or area it points at (the middle of it, or exactly where
// the step's arrow points), or a click on its box when it only explains. Between steps it plays the level's
// goals as the campaign player does, in the same plain order. Each click on a step's target is checked to act
// at once: the overlay lets it through to the game, and the game's state changes with it. With
// DW_PERSON_TRACE set, every click sent is written to the error stream with the level's time.
#include "core/Engine.h"
#include "e2e/CampaignPlayer.h"
#include "e2e/TutorialFrames.h"
#include "gfx/Canvas.h"
#include "gfx/Textur.h"
#include "platform/backend/Backend.h"
#include "ui/TutorialManager.h"
#include "world/objects/Pflanze.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {

/// The pace of a person, in seconds of game time.
struct PersonPace {
    static constexpr double kBeforeClick = 1.5;
    static constexpr double kNoticePlant = 3.0;
    /// How long the next player takes for each of these against the person above: 1 that person,
    /// below 1 a faster player, above 1 a slower one. A test that changes it sets it back.
    static inline double slowness = 1.0;
    static double beforeClick() { return kBeforeClick * slowness; }
    static double noticePlant() { return kNoticePlant * slowness; }
    /// Reading a step: a moment to look, then a quarter second a word.
    static double readingTime(const std::string& text) {
        std::istringstream in(text);
        int words = 0;
        for (std::string w; in >> w;)
            ++words;
        return (1.0 + 0.25 * words) * slowness;
    }
};

/// The program's clock in seconds (the manual clock of the headless backend).
inline double gameSeconds() {
    return double(platform::manualClock().performanceCounter()) / 1e6;
}

/// Whether a step's text asks for a click on something rather than for a click to go on.
inline bool asksForItsTarget(const std::string& text) {
    for (const char* goOn : {"lick to go on", "lick to begin"})
        if (text.find(goOn) != std::string::npos)
            return false;
    return text.find("lick") != std::string::npos;
}

/// Where a person clicks to go on from a step that only explains: the middle of its text box.
inline platform::Vec2 stepBoxCentre(TutorialManager& overlay, const TutorialStep& step) {
    const ScreenRect& box = overlay.getTextBox();
    if (step.clickType != tutorialClick::kDialog)
        return {float(box.left + box.right) / 2.f, float(box.top + box.bottom) / 2.f};
    // The avatar's box, placed beside the avatar as the overlay draws it.
    double aw = 0.0, ah = 0.0;
    if (const Textur* a = overlay.getAvatar()) {
        const platform::Rect r = a->getRect();
        aw = r.right - r.left;
        ah = r.bottom - r.top;
    }
    const double left = std::max(0.0, canvasWidth() * double(step.avatarPos.x) - aw / 2.0);
    const double top = std::max(0.0, canvasHeight() * double(step.avatarPos.y) - ah / 2.0);
    const double bw = box.right - box.left;
    const double bh = box.bottom - box.top;
    const double boxLeft = int(left + 1.2 * aw);
    const double boxTop = std::max(0, int(top - 0.8 * bh));
    return {float(boxLeft + bw / 2.0), float(boxTop + bh / 2.0)};
}

class PersonPacedPlayer : public CampaignPlayer {
public:
    /// What went against a person's experience: a target click the overlay swallowed, a click
    /// that changed nothing, a step nobody could follow.
    static inline std::vector<std::string> faults;
    /// "dialog: text" of every step read.
    static inline std::vector<std::string> stepsRead;
    static inline int targetClicks = 0;
    /// Clicks on a step's target go exactly where its arrow points: a few pixels on from the tip
    /// at the near end of its swing. Otherwise the player clicks the middle of the target.
    static inline bool aimAtArrows = false;

    void click(float x, float y, int pause = 4) override {
        if (sending) {
            GameScreenPlayer::click(x, y, pause);
            return;
        }
        pending = Pending{true, x, y, pause, gameSeconds() + PersonPace::beforeClick()};
    }

protected:
    /// A click was decided on and waits for its time.
    bool clickWaiting() const { return pending.set; }

    void play() override {
        watchFields();
        if (checking && --checkIn <= 0) {
            checking = false;
            if (signature() == before)
                faults.push_back("the click on the target of \"" + checkedStep + "\" changed nothing");
        }
        if (pending.set) {
            if (gameSeconds() < pending.due)
                return;
            send();
            return;
        }
        TutorialManager* overlay = Engine::getInstance()->getTutorialManager();
        TutorialStep* step = overlay ? overlay->getRunningStep() : nullptr;
        if (step) {
            followStep(*overlay, *step);
            return;
        }
        currentStep = nullptr;
        CampaignPlayer::play();
    }

    /// A person waters a field once the pointer over it shows the watering can (as the first
    /// tutorial teaches: at once after sowing at the normal difficulty, once the plant has drunk
    /// a quarter of its water at Easy) and again when its thirst drop has shown for a while; it
    /// cuts a field a while after it is ripe and ploughs it a while after it has withered.
    bool fieldCalls(Feld* f, const Brunnen* well) override {
        Pflanze* p = f->getFirstPflanze();
        // A field under the hourglass is being cut already.
        if (!p || f->isBusy())
            return false;
        const bool loads = well && well->getLoads() > 0;
        if (f->isHarvestable())
            return noticed(f);
        const bool wateringCanShows = world() && (world()->getSchwere() != 0 || p->needsWater());
        if (loads && wateringCanShows && !wateredOnce.count(p)) {
            wateredOnce.insert(p);
            return true;
        }
        return loads && p->needsAttention() && noticed(f);
    }

private:
    struct Pending {
        bool set = false;
        float x = 0.f;
        float y = 0.f;
        int pause = 4;
        double due = 0.0;
    };

    /// What a click on a step's target changes.
    std::vector<double> signature() const {
        std::vector<double> s{double(game->getState()), double(game->getShownWindow()),
                              double(game->getToolMode()), double(game->getPoints())};
        if (const Level* level = world()) {
            s.push_back(level->getMoney());
            s.push_back(level->getBrunnenLoads());
            for (Objekte* b : level->getBuildings())
                s.push_back(b->isBusy() ? 1.0 : 0.0);
            for (Feld* f : level->getFelder()) {
                const Pflanze* p = f->getFirstPflanze();
                // Water in steps of 10, so the plants' drinking between two looks does not count.
                s.push_back(p ? std::floor(double(p->water) / 10.0) : -1.0);
            }
        }
        return s;
    }

    // ---- plants
    /// The state a person sees on a field: nothing to do, thirsty (the drop), ripe or withered.
    static int seenState(Feld* f) {
        const Pflanze* p = f->getFirstPflanze();
        if (!p)
            return 0;
        if (p->isWithered())
            return 3;
        if (f->isHarvestable())
            return 2;
        return p->needsAttention() ? 1 : 0;
    }
    void watchFields() {
        const Level* level = world();
        if (!level)
            return;
        for (Feld* f : level->getFelder()) {
            const int s = seenState(f);
            auto it = fieldSeen.find(f);
            if (it == fieldSeen.end() || it->second.first != s)
                fieldSeen[f] = {s, gameSeconds()};
        }
    }
    bool noticed(Feld* f) const {
        const auto it = fieldSeen.find(f);
        return it != fieldSeen.end() && it->second.first != 0 &&
               gameSeconds() - it->second.second >= PersonPace::noticePlant();
    }

    // ---- tutorial steps
    void followStep(TutorialManager& overlay, TutorialStep& step) {
        const std::string name = overlay.getRunning()->name + ": " + step.text.substr(0, 50);
        if (&step != currentStep || step.text != currentText) {
            currentStep = &step;
            currentText = step.text;
            shownAt = gameSeconds();
            answered = false;
            stepsRead.push_back(name);
            return;
        }
        if (answered) {
            // A step that stays after the click it asked for leaves the player stuck: tell, and
            // read it again. One whose timer runs down after the click is on its way.
            if (!step.pending && gameSeconds() - answeredAt > 8.0) {
                faults.push_back("the step \"" + name + "\" stayed after its click");
                answered = false;
                shownAt = gameSeconds();
            }
            return;
        }
        if (gameSeconds() - shownAt < PersonPace::readingTime(step.text))
            return;
        const int type = step.clickType == tutorialClick::kDialog ? step.savedType : step.clickType;
        platform::Vec2 at{};
        bool onTarget = false;
        // The words decide, as they do for a person: a step that asks for a click on what it
        // points at gets that click, one that only explains gets a click on its box.
        const bool asks = asksForItsTarget(step.text);
        if (type == tutorialClick::kButton && step.findTarget() && asks) {
            const GuiRect& r = step.findTarget()->getRect();
            at = {float(r.x + r.width / 2), float(r.y + r.height / 2)};
            onTarget = true;
        } else if (type == tutorialClick::kRect && asks) {
            at = pointIn(step.rect);
            onTarget = true;
        } else {
            at = stepBoxCentre(overlay, step);
        }
        if (onTarget && aimAtArrows && overlay.showsArrow()) {
            const DrawnArrow a = restingArrow(overlay, step);
            at = {a.tip.x + 4.f * a.towards.x, a.tip.y + 4.f * a.towards.y};
        }
        if (onTarget) {
            ++targetClicks;
            targetStep = overlay.getRunning()->name + ": " + step.text.substr(0, 40);
        }
        clickingTarget = onTarget;
        click(at.x, at.y, 4);
        answered = true;
        answeredAt = pending.due;
    }
    /// The point of the area a person clicks: on the map object the area holds, else its middle.
    platform::Vec2 pointIn(const ScreenRect& r) const {
        const platform::Vec2 mid{float(r.left + r.right) / 2.f, float(r.top + r.bottom) / 2.f};
        const Level* level = world();
        if (!level)
            return mid;
        Mouse m;
        m.x = mid.x;
        m.y = mid.y;
        for (Feld* f : level->getFelder())
            if (f->isHit(&m))
                return mid;
        for (Objekte* b : level->getBuildings())
            if (b->isHit(&m))
                return mid;
        for (Objekte* b : level->getBuildings()) {
            float x = 0.f, y = 0.f;
            for (int skip = 0; hitPoint(b, x, y, skip) && skip < 100; ++skip)
                if (x > float(r.left) && x < float(r.right) && y > float(r.top) && y < float(r.bottom))
                    return {x, y};
        }
        return mid;
    }

    void send() {
        pending.set = false;
        TutorialManager* overlay = Engine::getInstance()->getTutorialManager();
        const bool stepShows = overlay && overlay->getRunningStep();
        if (clickingTarget && stepShows) {
            // The overlay's answer for the element the click will hit: it must let the click act.
            int id = -1;
            if (game->mouseHit(pending.x, pending.y) && game->getHovered())
                id = game->getHovered()->getDesc().id;
            const int answer = overlay->checkClickAt({pending.x, pending.y}, id);
            if (answer != 1 && answer != -1)
                faults.push_back("the click on the target of \"" + targetStep + "\" answered " +
                                 std::to_string(answer));
            before = signature();
            checking = true;
            checkIn = 3;
            checkedStep = targetStep;
        }
        clickingTarget = false;
        if (std::getenv("DW_PERSON_TRACE"))
            std::fprintf(stderr, "t=%.1f click %.0f,%.0f state %d money %d\n",
                         world() ? world()->getPlayedTime() : -1.0, pending.x, pending.y,
                         int(game->getState()), world() ? world()->getMoney() : -1);
        sending = true;
        click(pending.x, pending.y, pending.pause);
        sending = false;
    }

    Pending pending;
    bool sending = false;
    bool clickingTarget = false;
    std::string targetStep;
    bool checking = false;
    int checkIn = 0;
    std::string checkedStep;
    std::vector<double> before;
    const TutorialStep* currentStep = nullptr;
    std::string currentText;
    double shownAt = 0.0;
    bool answered = false;
    double answeredAt = 0.0;
    std::map<Feld*, std::pair<int, double>> fieldSeen;
    std::set<const Pflanze*> wateredOnce;
};

} // namespace e2e
