#include "gfx/ResourceArchive.h"

namespace {
GobArchive* current = nullptr;
}

GobArchive* resourceArchive() {
    return current;
}
void setResourceArchive(GobArchive* archive) {
    current = archive;
}
