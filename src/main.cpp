// Entry point: selects the real backend and hands over to the application shell with the
// screens and services of the layers above the core.
#include "core/Application.h"
#include "core/Engine.h"
#include "frontend/MainMenu.h"
#include "frontend/ProgramFactories.h"
#include "platform/backend/Backend.h"
#include "platform/base/Files.h"

int main() {
    platform::selectBackend(platform::Backend::Sdl);
    // Files named by the settings, the profiles and the data are read from the game's own
    // folders only: the data folder (the working folder, with the archive) and the settings
    // folder.
    platform::setReadableFolders({".", Engine::getSettingsDir()});
    return runApplication(programFactories([] { return std::make_unique<MainMenu>(); }));
}
