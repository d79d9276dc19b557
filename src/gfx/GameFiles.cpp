#include "gfx/GameFiles.h"

#include "core/Engine.h"
#include "gfx/MyGlobals.h"
#include "gfx/ResourceArchive.h"

std::unique_ptr<Node> loadGameTree(std::string_view name) {
    return Node::load(name, resourceArchive());
}

std::shared_ptr<const Node> loadSharedTree(std::string_view name, GobArchive* archive) {
    MyGlobals* globals = Engine::exists() ? myGlobals(Engine::getInstance()->getAPIGlobals()) : nullptr;
    if (globals)
        return globals->dataTrees.load(name, archive);
    return Node::load(name, archive);
}
