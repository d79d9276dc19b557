#pragma once
// The named fonts of the Direct3D wrapper. Loading "Fonts\fonts.fnt" and drawing texts come with
// the fonts' own work; until then the manager holds no font.
class Node;

class FontManager {
public:
    FontManager() = default;
    /// Builds the fonts of a fonts tree (none yet).
    explicit FontManager(Node *) {}
    void release() {}
    void onLostDevice() {}
    void onResetDevice() {}
};
