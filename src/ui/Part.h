#pragma once
// One page of a story dialog: its graphics (pictures with frame strips, blinking, turning,
// moves between two points), an optional text and sound, and the two behaviour words by which it
// enters and leaves. The dialog builds it from a part node (Dialog::buildPart), sets `behave` to
// the entry word when it takes the part and to the leaving word when the player moves on; the
// part runs that behaviour in update() and reports the end of its leaving with `behave` "KILL".
//
// Behaviour words: "INSTANT" (shown or gone at once), "FADE" (fades in), "FADE_OUT" (fades out),
// "MOVE" (every graphic moves to its ZIEL in one second), "MOVE_OUT" (the same, then gone). Any
// other word runs nothing and stays until the dialog replaces it.
//
// Textures belong to the dialog's texture manager, the sound to the sound service.
// Main thread only.
#include "core/Tween.h"
#include "platform/base/Types.h"

#include <optional>
#include <string>
#include <vector>

class Engine;
class Sound;
class Textur;

/// One graphic of a part, from one GRAFIK node. A graphic without a texture or without a
/// position is not drawn.
struct PartGraphic {
    Textur* texture = nullptr;
    platform::Vec2 scale{1.f, 1.f};
    /// Radians, and radians per second.
    double angle = 0.0;
    double turnSpeed = 0.0;
    /// Where the graphic stands; a move carries it from its start to its target in 1 s.
    std::optional<Tween> position;
    /// 0 or more: shown only while the part runs no behaviour; -1 always shown.
    int depends = -1;
    /// Frames side by side in the texture (0: no strip) and the frame counter (5 per second).
    int frames = 0;
    double frameCounter = 0.0;
    /// Part time in which the frames advance; an end of 0 means always.
    double windowStart = 0.0;
    double windowEnd = 0.0;
    bool blinks = false;
    /// The source rectangle shown during a blink, the seconds to the next blink (negative while
    /// blinking) and the range the pause is drawn from.
    platform::Rect blinkRect{};
    double blinkTimer = 0.0;
    float blinkLow = 2.f;
    float blinkHigh = 5.f;
};

class Part {
public:
    Part();
    ~Part();
    Part(const Part&) = delete;
    Part& operator=(const Part&) = delete;

    /// One frame with the scaled frame time: part time, frames, blinks, turning, behaviour.
    void update();
    /// Draws every graphic that has a texture and a position (the graphics with DEPENDS only
    /// while no behaviour runs), with the part's alpha.
    void drawGraphics() const;
    /// Sends every graphic back to where its move began: the move restarts from where it
    /// stands now towards its old start.
    void reverseMoves();
    /// The source rectangle graphic i shows now (frame strip or blink), in the texture's pixels.
    platform::Rect sourceRect(const PartGraphic& graphic) const;

    std::vector<PartGraphic> graphics;
    std::string text;
    /// Set by a TEXT inside a GRAFIK; the dialog fills it otherwise.
    platform::Rect textRect{};
    bool hasTextRect = false;
    std::string inWord;
    std::string outWord;
    std::string behave;
    double m_alpha = 255.0;
    double partTime = 0.0;
    Engine* engine = nullptr;
    Sound* sound = nullptr;

private:
    /// One step of every position tween; true when the first one has reached its end (or when
    /// there is none).
    bool stepMoves(double dt);
};
