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

/// The engine hub in the shell state; links to the device, the text manager and the tutorial
/// manager; fresh globals; the configuration (written by the caller beforehand), the main window
/// and the device. Returns what starting the device returned (S_OK when it came up), for the
/// caller to assert.
inline HRESULT startShellWithTexts() {
    Engine* hub = Engine::getInstance();
    shellState().hub = hub;
    EngineLinks links;
    links.d3d = []() -> GraphicsService* { return D3D::getInstance(); };
    linkTextmanager(links);
    linkTutorialManager(links);
    Engine::setLinks(links);
    hub->setAPIGlobals(std::make_unique<MyGlobals>());
    hub->loadConfig();
    createMainWindow();
    D3D* d3d = D3D::getInstance();
    d3d->setWindowStyle();
    return d3d->initDevice();
}

} // namespace testsupport
