/*
 * Keeps the mouse scale factors in step with the back-buffer size and searches the last poll's
 * list of pressed keys.
 */
#include "core/InputState.h"

#include "core/Engine.h"
#include "core/GraphicsService.h"

#include <algorithm>

namespace {
const GraphicsService* graphics() {
    return Engine::exists() ? Engine::getInstance()->getD3D() : nullptr;
}
} // namespace

Mouse::Mouse() {
    updateScale();
}

platform::Vec2 Mouse::getPosition() const {
    return {x * scaleX, y * scaleY};
}

void Mouse::updateScale() {
    // Without an engine or graphics service both sizes are 0; the tests below then choose factor 1
    // instead of dividing 0 by 0.
    const GraphicsService* d3d = graphics();
    const float w = d3d ? float(d3d->getWidth()) : 0.f;
    const float h = d3d ? float(d3d->getHeight()) : 0.f;
    scaleX = w > 0.f ? w / w : 1.f;
    scaleY = h > 0.f ? h / h : 1.f;
}

bool KeyState::wasPressed(std::uint8_t code) const {
    return std::find(pressed.begin(), pressed.end(), code) != pressed.end();
}
