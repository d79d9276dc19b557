#pragma once
// Bringing up the shell for a screen test the way the program does before its first screen.
#include "core/Application.h"
#include "core/Engine.h"
#include "gfx/D3D.h"
#include "gfx/MyGlobals.h"
#include "ui/Textmanager.h"
#include "ui/TutorialManager.h"

#include <memory>

namespace testsupport {

/// The engine hub in the shell state; the given links and the link to the device; fresh globals;
/// the configuration (written by the caller beforehand), the main window and the device. Returns
/// what starting the device returned (S_OK when it came up), for the caller to assert.
inline HRESULT startShell(EngineLinks links = {}) {
    Engine* hub = Engine::getInstance();
    shellState().hub = hub;
    links.d3d = []() -> GraphicsService* { return D3D::getInstance(); };
    Engine::setLinks(links);
    hub->setAPIGlobals(std::make_unique<MyGlobals>());
    hub->loadConfig();
    createMainWindow();
    D3D* d3d = D3D::getInstance();
    d3d->setWindowStyle();
    return d3d->initDevice();
}

/// startShell with the links to the text manager and the tutorial manager as well.
inline HRESULT startShellWithTexts() {
    EngineLinks links;
    linkTextmanager(links);
    linkTutorialManager(links);
    return startShell(links);
}

} // namespace testsupport
