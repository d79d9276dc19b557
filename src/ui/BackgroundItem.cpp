/*
 * Moves, times and draws a single backdrop item, which shows either a texture part or an
 * animation. update advances one countdown that serves two purposes: it hides and shows items that
 * have a stay time, and it delays movers at their entry edge. draw reads the resulting state and
 * picks between animation frame, full-screen picture and placed sprite.
 */
#include "ui/BackgroundItem.h"

#include "core/Engine.h"
#include "gfx/Animation.h"
#include "gfx/Canvas.h"
#include "gfx/Textur.h"
#include "ui/StoryCommon.h"

#include <cmath>

BackgroundItem::BackgroundItem(Textur* texture) : texture(texture) {}

BackgroundItem::BackgroundItem(std::unique_ptr<Animation> animation) : animation(std::move(animation)) {}

// Defined here because the unique_ptr needs the complete Animation type, which the header only
// declares.
BackgroundItem::~BackgroundItem() = default;

platform::Vec2 BackgroundItem::imageSize() const {
    // The size is unscaled, so callers apply scaleX and scaleY themselves. For an animation it can
    // change with the current frame.
    if (texture)
        return story::partSize(texture);
    if (animation)
        if (const AnimFrame* frame = animation->getCurrentFrame())
            return {float(frame->rect.right - frame->rect.left), float(frame->rect.bottom - frame->rect.top)};
    return {};
}

void BackgroundItem::update(double dt) {
    if (animation)
        animation->update(dt);
    timer = float(timer - dt);
    // With stay = 3 and a drawn timer of 5, a texture item is hidden for 5 seconds, shown while
    // the timer runs from 0 to -3, then drawn anew.
    if (timer < -stay && stay != 0.f)
        timer = float(Engine::randomRange(timerLow, timerHigh));
    if (mode == 2)
        angle += dt * turnSpeed;
    if (mode == 1) {
        if (timer < 0.f) {
            x += velocityX * float(dt);
            y += velocityY * float(dt);
        }
        // Only the horizontal extent sends the item back to its entry edge.
        if (x < float(area.left) || x > float(area.right)) {
            timer = float(Engine::randomRange(timerLow, timerHigh));
            velocityX = float(Engine::randomRange(xSpeedLow, xSpeedHigh));
            velocityY = float(Engine::randomRange(ySpeedLow, ySpeedHigh));
            // Needs the new velocities, whose signs choose the edge.
            enterArea(velocityX, velocityY);
        }
    }
}

// area must be set before this call. The timer is left alone.
void BackgroundItem::startMove(float xLow, float yLow, float xHigh, float yHigh) {
    xSpeedLow = xLow;
    ySpeedLow = yLow;
    xSpeedHigh = xHigh;
    ySpeedHigh = yHigh;
    velocityX = float(Engine::randomRange(xLow, xHigh));
    velocityY = float(Engine::randomRange(yLow, yHigh));
    mode = 1;
    enterArea(velocityX, velocityY);
}

void BackgroundItem::enterArea(float vx, float vy) {
    // With an area from 0 to 1024, a vx of 30 starts at 0 and a vx of -30 at 1024.
    x = vx > 0.f ? float(area.left) : float(area.right);
    y = vy >= 0.f ? float(area.top) : float(area.bottom);
}

platform::Rect BackgroundItem::getRect() const {
    const platform::Vec2 size = imageSize();
    // The angle is ignored, so a turning item gets its unrotated rectangle.
    return {int(x), int(y), int(x + size.x * scaleX), int(y + size.y * scaleY)};
}

void BackgroundItem::draw(platform::Color colour) {
    if (!visible)
        return;
    Canvas* canvas = activeCanvas();
    if (!canvas)
        return;
    const platform::Vec2 scale{scaleX, scaleY};
    const platform::Vec2 position{x, y};
    if (animation) {
        // An animation shows its current frame whatever its timers say.
        const AnimFrame* frame = animation->getCurrentFrame();
        if (frame && frame->texture)
            canvas->drawSprite(frame->texture, &frame->rect, scale, position, colour);
        return;
    }
    if (!texture)
        return;
    const platform::Rect source = texture->getRect();
    if (mode == 0 && !placed) {
        // A full-screen picture: the screens are laid out for 1024 x 768 and the picture is
        // always drawn unmodulated.
        const platform::Rect target{0, 0, 1024, 768};
        canvas->drawTexturInRect(texture, &source, target, 1, 1, 0xFFFFFFFFu);
        return;
    }
    // The hidden half of the cycle that update runs; a stay of 0 skips it.
    if (stay != 0.f && timer >= 0.f)
        return;
    const platform::Vec2 size = story::partSize(texture);
    const platform::Vec2 centre{size.x * 0.5f, size.y * 0.5f};
    canvas->drawSpriteTransformed(texture, &source, scale, centre, angle * story::kDegToRad, position,
                                  colour);
}
