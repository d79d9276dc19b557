/*
 * Runs and draws the graphics of a dialog page. update advances the clocks of each graphic, then
 * the behaviour named in behave, using stepMoves for the two moves; drawGraphics shows the state
 * this leaves and asks sourceRect which piece of the texture to take. An empty behave means the
 * part is at rest, and "KILL" stays until the owner acts on it. reverseMoves only turns the tweens
 * round: they advance when behave is a move word.
 */
#include "ui/Part.h"

#include "core/Engine.h"
#include "gfx/Canvas.h"
#include "gfx/Textur.h"
#include "ui/StoryCommon.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr std::string_view kMethod = "Part::update";
}

Part::Part() : engine(Engine::getInstance()) {}

Part::~Part() = default;

bool Part::stepMoves(double dt) {
    const Tween* first = nullptr;
    for (PartGraphic& g : graphics) {
        if (!g.position)
            continue;
        g.position->update(dt);
        // The first position found decides when the move is over, but the loop goes on so that the
        // others advance too.
        if (!first)
            first = &*g.position;
    }
    // A part without any position has nothing to move: its move ends at once.
    return !first || first->elapsed >= first->duration;
}

void Part::update() {
    const double dt = hubFrameTime(existingHub());
    partTime += dt;
    for (PartGraphic& g : graphics) {
        // Both bounds are exclusive, and partTime already includes this frame.
        const bool inWindow = g.windowEnd == 0.0 || (g.windowStart < partTime && partTime < g.windowEnd);
        if (inWindow && !g.blinks)
            g.frameCounter += 5.0 * dt;
        if (g.blinks) {
            // Counts down through the pause and on below zero; the blink shows from 0 to -0.2,
            // about 0.2 seconds, and then a new pause is drawn.
            g.blinkTimer -= dt;
            if (g.blinkTimer < -0.2)
                g.blinkTimer = Engine::randomRange(g.blinkLow, g.blinkHigh);
        }
        g.angle += g.turnSpeed * dt;
    }

    // Each test sees what the one before left in behave.
    if (behave == "INSTANT" && behave == outWord) {
        m_alpha = 0.0;
        behave = "KILL";
        story::logGame(kMethod, "Part -> kill instant");
    }
    if (behave == "INSTANT" && behave == inWord) {
        m_alpha = 255.0;
        behave.clear();
        story::logGame(kMethod, "Part -> start instant");
    }
    if (behave == "FADE" && behave == inWord) {
        // A full fade from 0 to 255 takes 1.7 seconds (255 / 150). Alpha is not reset here: the
        // owner must lower it first, or a part still at 255 ends its fade in this update.
        if (m_alpha < 255.0)
            m_alpha += 150.0 * dt;
        if (m_alpha >= 255.0) {
            m_alpha = 255.0;
            behave.clear();
            story::logGame(kMethod, "Part -> fadet in...");
        }
    }
    if (behave == "FADE_OUT" && behave == outWord) {
        // Starts from the present alpha, so a part that is half faded in leaves in half the time.
        if (m_alpha > 0.0)
            m_alpha -= 150.0 * dt;
        if (m_alpha <= 0.0) {
            m_alpha = 0.0;
            behave = "KILL";
            story::logGame(kMethod, "Part -> fadet out -> kill");
        }
    }
    if (behave == "MOVE") {
        if (stepMoves(dt)) {
            behave.clear();
            story::logGame(kMethod, "Part -> move in ...");
        }
    }
    if (behave == "MOVE_OUT") {
        if (stepMoves(dt)) {
            behave = "KILL";
            story::logGame(kMethod, "Part -> kill move out");
        }
    }
}

platform::Rect Part::sourceRect(const PartGraphic& g) const {
    platform::Rect source = g.texture ? g.texture->getRect() : platform::Rect{};
    if (g.frames != 0 && g.texture) {
        const int n = g.frames;
        // The counter wraps round the strip: with 4 frames, 5.7 is floored to 5 and shows frame 1.
        const int k = int(std::fmod(std::floor(g.frameCounter), double(n)));
        const platform::Vec2 size = story::partSize(g.texture);
        // Kept fractional so that rounding does not add up: 100 pixels in 3 frames are cut at 0,
        // 33, 66 and 100, and neighbours share an edge.
        const double fw = double(size.x) / n;
        // The strip is counted from the part's own corner, so a strip cut from a sheet works too.
        const int left = source.left;
        const int top = source.top;
        source = {left + int(k * fw), top, left + int((k + 1) * fw), top + int(size.y)};
    }
    // Comes last because a blink replaces whatever the strip chose.
    if (g.blinks && g.blinkTimer < 0.0)
        source = g.blinkRect;
    return source;
}

void Part::drawGraphics() const {
    Canvas* canvas = activeCanvas();
    if (!canvas)
        return;
    const int alpha = std::clamp(int(m_alpha), 0, 255);
    // Alpha fills the top byte over white: 127.5 is cut to 127 and gives 0x7FFFFFFF.
    const platform::Color colour = (platform::Color(alpha) << 24) | 0x00FFFFFFu;
    for (const PartGraphic& g : graphics) {
        if (!g.texture || !g.position)
            continue;
        // "KILL" also counts as a behaviour here, so these graphics stay hidden after the part has
        // left.
        if (g.depends >= 0 && !behave.empty())
            continue;
        const platform::Rect source = sourceRect(g);
        // Halved in whole pixels before scaling: a width of 65 at scale 2 gives 64.
        const platform::Vec2 centre{float((source.right - source.left) / 2) * g.scale.x,
                                    float((source.bottom - source.top) / 2) * g.scale.y};
        const platform::Vec2 at = g.position->current;
        canvas->drawSpriteTransformed(g.texture, &source, g.scale, centre, g.angle, at, colour);
    }
}

void Part::reverseMoves() {
    for (PartGraphic& g : graphics) {
        if (!g.position)
            continue;
        // Copied before jumpTo restarts the tween from its present place.
        const platform::Vec2 oldStart = g.position->start;
        g.position->jumpTo(g.position->current);
        g.position->target = oldStart;
    }
}
