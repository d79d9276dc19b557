#include "core/DInput.h"

#include "core/SingleInstances.h"
#include "platform/backend/Backend.h"
#include "platform/backend/headless/HeadlessWindowBackend.h"

namespace {
DInput *gInstance = nullptr;
}

DInput *DInput::getInstance() {
    if (!gInstance) {
        gInstance = new DInput();
        singleInstances::add("DInput", [] {
            delete gInstance;
            gInstance = nullptr;
        });
    }
    return gInstance;
}

HRESULT DInput::initDInput(void *) {
    // The keyboard device's creation result as the backend scripts it (tests make it fail).
    if (platform::currentBackend() == platform::Backend::Headless)
        return platform::headless::headlessWindow().inputCreateResult();
    return S_OK;
}

void DInput::update() {}

void DInput::handleMessage(platform::window::WindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t) {}
