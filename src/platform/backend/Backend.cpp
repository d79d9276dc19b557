#include "platform/backend/Backend.h"

namespace platform {

namespace {
Backend gBackend = Backend::Sdl;
ManualClock gManual;
} // namespace

void selectBackend(Backend b) {
    gBackend = b;
    if (b == Backend::Headless) {
        gManual = ManualClock{};
        setClock(&gManual);
    } else {
        setClock(nullptr);
    }
}

Backend currentBackend() {
    return gBackend;
}
ManualClock& manualClock() {
    return gManual;
}

} // namespace platform
