#pragma once
// The Direct3D wrapper's list of loaded meshes (none are loaded in this build).
class TexturenManager;

class MeshList {
public:
    explicit MeshList(TexturenManager *textures) : textures(textures) {}
    void clear() {}
    void onLostDevice() {}
    void onResetDevice() {}
    TexturenManager *getTextures() const { return textures; }

private:
    TexturenManager *textures = nullptr;
};
