/*
 * Walks from the engine to its globals to their archive, giving null at the first missing link.
 */
#include "gfx/ResourceArchive.h"

#include "core/Engine.h"
#include "core/GobArchive.h"
#include "gfx/MyGlobals.h"

GobArchive* resourceArchive() {
    if (!Engine::exists())
        return nullptr;
    MyGlobals* globals = myGlobals(Engine::getInstance()->getAPIGlobals());
    return globals ? globals->archive.get() : nullptr;
}
