#pragma once
// An animal of the level (object type 10): livestock of a production building, or a pest that
// comes with the level's enemy schedule, eats the crops of the field it stands on, kills animals
// of other kinds that come close and is caged with clicks, then collected as goods.
//
// Every animal walks in eight directions (world/objects/Richtung.h) inside the walking area the
// Level gives it, at a speed drawn from its "Speed" range; every 5 to 10 s it chooses to walk or,
// when it can eat, to eat (start, eat and end animations); it plays one of its sounds every 15 to
// 45 s and dies with a death animation, growing, rising and fading out.
//
// Animation list: the "Animation" values, then "Animation_Start", "Animation_Eat" and
// "Animation_End", eight each, so direction d of eating phase p (0 walking) is index d + 8p.
//
// The position is the middle of the animal's feet: the frame is drawn with its bottom edge centred
// on it. The Level constructs, loads, sets the area, activates, steps, draws, clicks and removes
// it. Main thread only.
#include "world/objects/Objekte.h"

#include <memory>
#include <string>
#include <vector>

class Tiere : public Objekte {
public:
    /// Not active yet; the first sound is 5 to 15 s away.
    explicit Tiere(Level* level);
    ~Tiere() override;

    void draw() override;
    /// Reads the animal's entry (the stage numbers are ignored). A "Clicks" total of 0 or less
    /// counts as 1 (logged): the walking speed divides by it.
    void load(Node* entry, int firstStage, int lastStage) override;
    /// A random direction and speed, standing for a second at a random point of the area, the
    /// arrival sparkle started, the cages closed on frame 0.
    void activate() override;
    /// The mouse strictly inside the frame drawn over the position.
    bool isHit(Mouse* mouse) override;
    std::string getTooltip() override { return ""; }
    /// The state machine, the fade of a dead animal and the random sounds.
    void update() override;
    /// The cage's front part over a clicked animal.
    void drawOverlay() override;

    // ---- the steps of update
    void walk();
    void eat();
    /// Restarts the animation of the current direction in eating phase phase.
    void setEatAnimation(int phase);
    /// A new direction away from near edges (the current one when every direction is excluded).
    int getRichtung();
    bool isAtBorder() const;
    /// Kills every animal of another kind whose base point is less than 100 px from this one's.
    void attackOthers();

    /// One click less; the cages show how far the animal is caged.
    void click();
    /// Starts the death; false when the animal is dead already.
    bool kill();
    /// The cage's back part, before the animal is drawn at drawPosition.
    void drawCageBack(platform::Vec2 drawPosition);

    bool isDead() const { return dead; }
    bool isBad() const { return bad; }
    bool isActive() const { return active; }
    float getClicksLeft() const { return clicksLeft; }
    float getClicksTotal() const { return clicksTotal; }
    int getState() const { return state; }
    int getRichtungIndex() const { return richtungIndex; }
    double getSpeed() const { return speed; }
    void setArea(int left, int top, int right, int bottom) { area = {left, top, right, bottom}; }
    const platform::Rect& getArea() const { return area; }

    /// The walking states.
    enum : int { kStehen = 0, kLaufen = 1, kFressen = 2 };

    bool dead = false;
    double sparkleTime = 1.0;
    bool active = false;
    int richtungIndex = 0;
    int state = kStehen;
    float clicksLeft = 1.f;
    float clicksTotal = 1.f;
    double stateTimer = 2000.0;
    double speed = 0.0;
    double speedTo = 0.0;
    double speedFrom = 2.0;
    platform::Rect area;
    /// 1 start, 2 eat, 3 end.
    int eatPhase = 1;
    bool canEat = false;
    bool bad = false;
    bool keepSpeedWhileEating = false;
    /// "Killani": owned until the animal dies, then the only entry of the animation list.
    std::unique_ptr<Animation> deathAnimation;
    Sound* deathSound = nullptr;
    std::vector<Sound*> sounds;
    std::unique_ptr<Animation> cageFront;
    std::unique_ptr<Animation> cageBack;
    /// Seconds to the next random sound.
    double soundCountdown = 0.0;

private:
    /// One cage part over the animal, once it has been clicked.
    void drawCage(const Animation* cage) const;
    /// The fade of a dying animal, kept apart from the base's climb back to opaque.
    float fadeAlpha = 255.f;
};
