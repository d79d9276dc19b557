// Entry point: selects the real backend and hands over to the application shell with the
// screens and services of the layers above the core.
#include "core/Application.h"
#include "frontend/MainMenu.h"
#include "gfx/D3D.h"
#include "gfx/DataCheck.h"
#include "gfx/MyGlobals.h"
#include "gfx/ResourceArchive.h"
#include "platform/backend/Backend.h"
#include "ui/Textmanager.h"
#include "ui/TutorialManager.h"

int main() {
    platform::selectBackend(platform::Backend::Sdl);
    ShellFactories factories;
    factories.globals = [] { return std::make_unique<MyGlobals>(); };
    factories.d3d = []() -> GraphicsService* { return D3D::getInstance(); };
    factories.frontEnd = [] { return std::make_unique<MainMenu>(); };
    factories.dataCheck = [] { return checkGameData(resourceArchive()); };
    linkTextmanager(factories.links);
    linkTutorialManager(factories.links);
    return runApplication(factories);
}
