/*
 * Grows, dries and draws a single plant. load fills the growth and water counters from a catalogue
 * entry, update counts both down and moves through the growth pictures, and drawOverlay paints the
 * current picture in a tint worked out from the water left. Once withered or harvesting is set,
 * update changes nothing more. load has to run before the first update, because the water counter
 * starts at 0 and the plant would wither at once.
 */
#include "world/objects/Pflanze.h"

#include "core/Engine.h"
#include "core/Node.h"
#include "core/NodeValue.h"
#include "gfx/Animation.h"
#include "gfx/Canvas.h"
#include "platform/base/CRuntime.h"
#include "ui/GameText.h"
#include "world/Level.h"

namespace {

/// A channel of the blend from white to the dry colour at tint t, as a byte.
unsigned blendChannel(double dry, double t) {
    // t = 0 gives white and t = 1 the dry channel; dry 0 at t = 0.5 gives c = 0.5 and so 128.
    // Water above the need makes t negative and c larger than 1, which the clamp turns into 255.
    const double c = 1.0 + (dry / 255.0 - 1.0) * t;
    if (c >= 1.0)
        return 255;
    if (c <= 0.0)
        return 0;
    return unsigned(c * 255.0 + 0.5);
}

} // namespace

Pflanze::Pflanze(Level* level) : Objekte(level) {
    visible = false;
    float sx = 0.f;
    if (platform::crtRand() % 2 == 1)
        sx = float(Engine::randomRange(0.5, 0.8));
    else
        sx = float(Engine::randomRange(-0.8, -0.5));
    const float sy = float(Engine::randomRange(0.5, 0.8));
    setScaleNow(sx, sy);
}

Pflanze::~Pflanze() = default;

void Pflanze::load(Node* entry, int, int) {
    if (!entry)
        return;
    loadNames(entry);
    if (const Node* n = entry->getChild(0, "Wachstumszeit"))
        remainingGrowth = growthTime = n->getFloat(0, 0.f);
    if (const Node* n = entry->getChild(0, "Wasserbedarf"))
        water = waterNeed = n->getFloat(0, 0.f);
    AnimationManager* store = level ? level->getAnimationManager() : nullptr;
    if (const Node* n = entry->getChild(0, "Animation"))
        for (int i = 0; i < n->getValueCount(); ++i)
            AddAnimation(store ? store->findAnimation(n->getText(i, "")) : nullptr);
    // There is one field for the name, so of several values the last one stays.
    if (const Node* n = entry->getChild(0, "Rohstoff_Out"))
        for (int i = 0; i < n->getValueCount(); ++i)
            rohstoffOut = n->getText(i, "");
    if (const Node* n = entry->getChild(0, "Verwelkt")) {
        const Animation* look = store ? store->findAnimation(n->getText(0, "")) : nullptr;
        witheredLook = look ? look->clone() : nullptr;
    }
}

void Pflanze::update() {
    if (withered || harvesting)
        return;
    const double dt = frameTime();
    remainingGrowth = float(remainingGrowth - dt);
    water = float(water - dt);
    const double n = double(animations.size());
    // With 4 pictures and a growth time of 100, picture 0 gives way to picture 1 once less than 75
    // is left. One update advances by at most one picture.
    if (n > 0 && growthTime > 0.f && remainingGrowth > 0.f &&
        (double(currentAnimation) + 1.0) / n < 1.0 - double(remainingGrowth) / double(growthTime) &&
        currentAnimation + 1 < animations.size()) {
        alpha = 0.f;
        previousAnimation = int(currentAnimation);
        ++currentAnimation;
    }
    if (water < 0.f) {
        withered = true;
        // The look is appended behind the growth pictures, hence the jump to the last index. The
        // early return above keeps this from happening twice.
        AddAnimation(witheredLook.get());
        if (!animations.empty())
            currentAnimation = unsigned(animations.size() - 1);
        // The withered look shows at once, without a cross-fade from the growth picture.
        previousAnimation = -1;
    }
}

platform::Color Pflanze::tint(unsigned alphaByte) const {
    // A withered plant is drawn untinted, in the colours of its own picture.
    const double t = withered ? 0.0 : 1.0 - waterRatio();
    return (platform::Color(alphaByte & 0xFF) << 24) | (blendChannel(192.0, t) << 16) |
           (blendChannel(151.0, t) << 8) | blendChannel(0.0, t);
}

void Pflanze::drawPlantFrame(const Animation* animation, platform::Color colour) const {
    Canvas* canvas = activeCanvas();
    const AnimFrame* f = animation ? animation->getCurrentFrame() : nullptr;
    if (!canvas || !f)
        return;
    const platform::Vec2 p = getPosition(false);
    const platform::Vec2 s = getScale();
    // With a mirrored plant s.x is negative: width 40 and scale -0.6 put x 12 pixels right of the
    // foot point instead of left of it.
    const float x = p.x - float(f->rect.width() / 2) * s.x;
    const float y = p.y - float(f->rect.height()) * s.y;
    canvas->drawSprite(f->texture, &f->rect, s, {x, y}, colour);
}

void Pflanze::drawOverlay() {
    const unsigned a = unsigned(int(alpha));
    drawPlantFrame(getCurrentAnimation(), tint(a));
    // During a cross-fade the two alphas add up to 255: at alpha 100 the previous picture is drawn
    // with 155.
    if (alpha < 255.f && previousAnimation >= 0 && std::size_t(previousAnimation) < animations.size())
        drawPlantFrame(animations[std::size_t(previousAnimation)], tint(255u - a));
}

platform::Vec2 Pflanze::getAnchor() {
    const platform::Vec2 p = getPosition(false);
    const Animation* a = getCurrentAnimation();
    const AnimFrame* f = a ? a->getCurrentFrame() : nullptr;
    const int half = f ? f->rect.width() / 2 : 0;
    return {p.x - float(half) * getScale().x, p.y};
}

std::string Pflanze::getTooltip() {
    if (withered)
        return "Withered!\n(click to plow!)";
    if (isFullGrown())
        return "Full-grown!";
    // The full-grown case has returned by now, so growthTime is above 0 here and the division is
    // defined. With 25 of 100 left this shows 75.
    const int percent = int((1.0 - double(remainingGrowth) / double(growthTime)) * 100.0);
    std::string text = formatText("Grown: %d %%\n", {percent});
    const double ratio = waterRatio();
    if (ratio < 0.3)
        text += "\nBadly needs water!";
    else if (ratio < 0.5)
        text += "\nNeeds water!";
    return text;
}

// Writes just the two running counters; the full growth time and water need are catalogue values
// that load reads.
std::unique_ptr<Node> Pflanze::save() const {
    auto node = std::make_unique<Node>(getName(false));
    auto wasser = std::make_unique<Node>("WASSER");
    wasser->addValue(std::make_unique<NodeValue>(double(water)));
    node->addChild(std::move(wasser));
    auto wachstum = std::make_unique<Node>("WACHSTUM");
    wachstum->addValue(std::make_unique<NodeValue>(double(remainingGrowth)));
    node->addChild(std::move(wachstum));
    return node;
}
