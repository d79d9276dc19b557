/*
 * Fills the shell's table of factories: the services are made only when the shell calls their
 * factory, while the two link calls get the table's links at once, before it is returned.
 */
#include "frontend/ProgramFactories.h"

#include "gfx/D3D.h"
#include "gfx/DataCheck.h"
#include "gfx/MyGlobals.h"
#include "gfx/ResourceArchive.h"
#include "ui/Textmanager.h"
#include "ui/TutorialManager.h"

ShellFactories programFactories(std::function<std::unique_ptr<FrontEnd>()> frontEnd) {
    ShellFactories f;
    f.globals = [] { return std::make_unique<MyGlobals>(); };
    f.d3d = []() -> GraphicsService* { return D3D::getInstance(); };
    f.frontEnd = std::move(frontEnd);
    f.dataCheck = [] { return checkGameData(resourceArchive()); };
    linkTextmanager(f.links);
    linkTutorialManager(f.links);
    return f;
}
