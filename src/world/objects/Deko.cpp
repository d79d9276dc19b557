/*
 * Lets a picture rest for a random time and then sway once: out to a random angle, back to zero,
 * and into the next rest. load reads the ranges for pause and angle, and update steps through the
 * cycle by frame time. swaying tells the two phases apart, and targetAngle first holds the far
 * angle and then zero.
 */
#include "world/objects/Deko.h"

#include "core/Engine.h"
#include "core/Node.h"
#include "gfx/Animation.h"
#include "world/Level.h"

#include <algorithm>

Deko::Deko(Level* level) : Objekte(level) {
    objektTyp = kTypDeko;
    idleRetiming = false;
}

void Deko::load(Node* entry, int, int) {
    if (entry) {
        name = entry->getName();
        AnimationManager* store = level ? level->getAnimationManager() : nullptr;
        if (const Node* n = entry->getChild(0, "Animation"))
            for (int i = 0; i < n->getValueCount(); ++i)
                AddAnimation(store ? store->findAnimation(n->getText(i, "")) : nullptr);
        if (const Node* n = entry->getChild(0, "Position"))
            setPosition(float(n->getDouble(0, 0.0) * screenWidth()),
                        float(n->getDouble(1, 0.0) * screenHeight()));
        if (const Node* n = entry->getChild(0, "Timer")) {
            pauseMin = float(n->getDouble(0, 0.0));
            pauseMax = float(n->getDouble(1, 0.0));
            pauseLeft = float(Engine::randomRange(pauseMin, pauseMax));
        }
        if (const Node* n = entry->getChild(0, "Rotation")) {
            angleMin = float(n->getDouble(0, 0.0));
            angleMax = float(n->getDouble(1, 0.0));
        }
        if (const Node* n = entry->getChild(0, "Align"))
            readScale(n);
    }
    // Sways about the middle of its foot; the centre is in drawn (scaled) pixels.
    rotationCentre = {float(int(getFrameWidth() / 2.0)), float(getFrameHeight())};
}

void Deko::update() {
    const double dt = frameTime();
    pauseLeft = float(pauseLeft - dt);
    if (pauseLeft < 0.f && !swaying) {
        swaying = true;
        targetAngle = float(Engine::randomRange(angleMin, angleMax));
        turnSpeed = float(Engine::randomRange(0.1, 1.0));
    }
    if (!swaying)
        return;
    const float turn = float(turnSpeed * dt);
    // min and max hand back targetAngle itself on arrival, so the exact comparisons with == hold.
    // With a target of 5 and a turnSpeed of 0.5 the way out takes 10 seconds and the way back
    // another 10; a negative target goes out through the second branch and comes back through this
    // one.
    if (rotation < targetAngle) {
        rotation = std::min(rotation + turn, targetAngle);
        if (rotation == targetAngle)
            targetAngle = 0.f;
    }
    if (rotation > targetAngle) {
        rotation = std::max(rotation - turn, targetAngle);
        if (rotation == targetAngle)
            targetAngle = 0.f;
    }
    if (rotation == 0.f) {
        swaying = false;
        pauseLeft = float(Engine::randomRange(pauseMin, pauseMax));
    }
}
