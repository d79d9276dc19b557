// Entry point: selects the real backend and hands over to the application shell with the
// screens and services of the layers above the core.
#include "core/Application.h"
#include "core/Engine.h"
#include "frontend/MainMenu.h"
#include "gfx/D3D.h"
#include "gfx/DataCheck.h"
#include "gfx/MyGlobals.h"
#include "gfx/ResourceArchive.h"
#include "platform/backend/Backend.h"
#include "platform/base/Files.h"
#include "ui/Textmanager.h"
#include "ui/TutorialManager.h"

int main() {
    platform::selectBackend(platform::Backend::Sdl);
    // Files named by the settings, the profiles and the data are read from the game's own
    // folders only: the data folder (the working folder, with the archive) and the settings
    // folder.
    platform::setReadableFolders({".", Engine::getSettingsDir()});
    ShellFactories factories;
    factories.globals = [] { return std::make_unique<MyGlobals>(); };
    factories.d3d = []() -> GraphicsService* { return D3D::getInstance(); };
    factories.frontEnd = [] { return std::make_unique<MainMenu>(); };
    factories.dataCheck = [] { return checkGameData(resourceArchive()); };
    linkTextmanager(factories.links);
    linkTutorialManager(factories.links);
    return runApplication(factories);
}
