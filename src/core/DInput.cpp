#include "core/DInput.h"

#include "core/DSound.h"
#include "core/Engine.h"
#include "core/MusicPlayer.h"
#include "core/SingleInstances.h"
#include "platform/backend/Backend.h"
#include "platform/backend/headless/HeadlessWindowBackend.h"

namespace {
DInput* gInstance = nullptr;
}

DInput* DInput::getInstance() {
    if (!gInstance) {
        gInstance = new DInput();
        singleInstances::add("DInput", [] {
            delete gInstance;
            gInstance = nullptr;
        });
    }
    return gInstance;
}

HRESULT DInput::initDInput(void*) {
    // The keyboard device's creation result as the backend scripts it (tests make it fail).
    if (platform::currentBackend() == platform::Backend::Headless)
        return platform::headless::headlessWindow().inputCreateResult();
    return S_OK;
}

void DInput::update() {}

void DInput::handleMessage(platform::window::WindowHandle, std::uint32_t message, std::uintptr_t,
                           std::intptr_t) {
    namespace msg = platform::window::msg;
    // The music pauses while the window has no focus and resumes when it comes back, unless the
    // player has turned it off.
    Engine* hub = Engine::exists() ? Engine::getInstance() : nullptr;
    MusicPlayer* music = hub ? hub->getMusicPlayer() : nullptr;
    if (message == msg::SetFocus) {
        DSound* sound = hub ? hub->getDSound() : nullptr;
        if (music && sound && sound->musicVolume > 0.f)
            music->play();
    } else if (message == msg::LeftButtonDown) {
        ++leftPresses;
    } else if (message == msg::KillFocus) {
        if (music)
            music->pause();
    }
}
