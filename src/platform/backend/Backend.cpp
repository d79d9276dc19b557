/*
 * Holds the one backend choice of the process, keeps the clock matched to it and returns the
 * chosen services on each request.
 */
#include "platform/backend/Backend.h"

#include "platform/backend/headless/HeadlessServices.h"
#include "platform/backend/sdl/SdlServices.h"

namespace platform {

namespace {
Backend gBackend = Backend::Sdl;
ManualClock gManual;
} // namespace

void selectBackend(Backend b) {
    gBackend = b;
    if (b == Backend::Headless) {
        // Selecting Headless again also puts the manual clock back to its initial state.
        gManual = ManualClock{};
        setClock(&gManual);
    } else {
        setClock(nullptr);
    }
}

Backend currentBackend() {
    return gBackend;
}

BackendServices& backendServices() {
    return gBackend == Backend::Headless ? headless::headlessServices() : sdl::sdlServices();
}

ManualClock& manualClock() {
    return gManual;
}

} // namespace platform
