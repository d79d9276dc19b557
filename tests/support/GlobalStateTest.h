#pragma once
// The fixture for tests of the game's process-wide state: each case starts on the headless backend
// (a fresh manual clock and window system) with no single instances, an empty shell state and no
// hub links, and leaves the same behind it. Fixtures that need more derive from it and call its
// SetUp/TearDown around their own steps.
#include "core/Application.h"
#include "core/Engine.h"
#include "core/SingleInstances.h"
#include "platform/backend/Backend.h"
#include "platform/window/WindowSystem.h"

#include <gtest/gtest.h>

namespace testsupport {

/// Destroys the single instances (the hub last, through its links), then clears the shell's
/// state, the hub's links and the window system.
inline void resetGlobalState() {
    singleInstances::destroyAll();
    resetShellState();
    Engine::setLinks({});
    platform::window::resetWindowSystem();
}

class GlobalStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::selectBackend(platform::Backend::Headless);
        platform::window::resetWindowSystem();
        resetGlobalState();
    }
    void TearDown() override { resetGlobalState(); }
};

} // namespace testsupport
