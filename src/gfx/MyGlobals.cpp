/*
 * Opens the game's resource archive, reads and writes the start-up settings and draws frames from
 * nine textures fitted into one rectangle. The archive opened by the constructor is what
 * loadResources hands to the post-effect manager and to the texture requests, so it is closed only
 * in the destructor. loadResources fills two arrays of nine texture pointers; drawRect2 and
 * drawRect3 each pass one of them to drawFrame, which pairs every part with the rectangle of the
 * same index from frameRects. Without a texture cache nothing is loaded, and without a sprite
 * nothing is drawn.
 */
#include "gfx/MyGlobals.h"

#include "core/GobArchive.h"
#include "core/Logger.h"
#include "core/Node.h"
#include "core/SearchPath.h"
#include "gfx/D3D.h"
#include "gfx/MyPostEffectManager.h"
#include "gfx/Sprite.h"
#include "gfx/Textur.h"
#include "platform/base/Clock.h"
#include "platform/base/Files.h"

#include <algorithm>
#include <string>

namespace {

// The first index is the set, the second the place in the frame. The order within a row must stay
// that of frameRects, because drawFrame matches part and rectangle by index alone.
constexpr const char* kPartNames[2][9] = {
    {"2_RECT_I_OL", "2_RECT_I_O", "2_RECT_I_OR", "2_RECT_I_L", "2_RECT_I_C", "2_RECT_I_R", "2_RECT_I_UL",
     "2_RECT_I_U", "2_RECT_I_UR"},
    {"3_RECT_I_OL", "3_RECT_I_O", "3_RECT_I_OR", "3_RECT_I_L", "3_RECT_I_C", "3_RECT_I_R", "3_RECT_I_UL",
     "3_RECT_I_U", "3_RECT_I_UR"},
};

} // namespace

platform::Rect growRect(int left, int top, int right, int bottom, int n) {
    return {left - n, top - n, right + n, bottom + n};
}

// The corner is limited to half the width and half the height, so that opposite corners never
// overlap in a small frame. For (0, 0, 100, 20) with corner 16, c becomes min(16, 50, 10) = 10,
// and the middle row shrinks to height 0.
std::array<platform::Rect, 9> frameRects(int L, int T, int R, int B, int corner) {
    const int c = std::min({corner, (R - L) / 2, (B - T) / 2});
    return {{
        {L, T, L + c, T + c},
        {L + c, T, R - c, T + c},
        {R - c, T, R, T + c},
        {L, T + c, L + c, B - c},
        {L + c, T + c, R - c, B - c},
        {R - c, T + c, R, B - c},
        {L, B - c, L + c, B},
        {L + c, B - c, R - c, B},
        {R - c, B - c, R, B},
    }};
}

MyGlobals::MyGlobals() {
    std::string why;
    // The reason can be filled in although the archive opened; it is then logged as a remark. An
    // archive that is simply absent is a normal case and logs nothing.
    archive = GobArchive::open("Dunewick.gob", &why);
    // An archive that is there but cannot be used would otherwise show as a black screen only.
    if (!archive && (platform::fileExists("Dunewick.gob") || platform::whyNotReadable("Dunewick.gob")))
        logLine(0, 2,
                "MyGlobals::MyGlobals   Dunewick.gob cannot be used: " + why +
                    "; loose files are read instead");
    else if (archive && !why.empty())
        logLine(0, 2, "MyGlobals::MyGlobals   Dunewick.gob: " + why);
    platform::clock().sleep(1000);
}

MyGlobals::~MyGlobals() {
    dataTrees.clear();
    GobArchive::close(archive);
    postEffects.reset();
}

void MyGlobals::loadSettings() {
    // What the settings do not name keeps the first start's value, on a running shell too.
    playIntro = true;
    updatePage.clear();
    Node* root = Engine::getInstance()->getConfig();
    if (!root)
        return;
    if (Node* section = root->getChild(0, "ANWENDUNG")) {
        if (Node* intro = section->getChild(0, "INTRO"))
            playIntro = intro->getBool(0, playIntro);
        if (Node* page = section->getChild(0, "UPDATE_PAGE"))
            updatePage = page->getText(0, "");
    }
}

// The tree is built from the leaves up, because each add takes over ownership: the page has to be
// in the section before the section itself is moved into root.
void MyGlobals::saveSettings(Node* root) {
    if (!root)
        return;
    auto section = std::make_unique<Node>("ANWENDUNG");
    auto intro = std::make_unique<Node>("INTRO");
    intro->addValue(std::make_unique<NodeValue>(playIntro));
    section->addChild(std::move(intro));
    if (!updatePage.empty()) {
        auto page = std::make_unique<Node>("UPDATE_PAGE");
        page->addValue(std::make_unique<NodeValue>(updatePage));
        section->addChild(std::move(page));
    }
    root->addChild(std::move(section));
}

void MyGlobals::loadResources() {
    if (!D3D::existingTextures())
        return;
    // Once per run, at the first device creation; after resets the manager recreates its own
    // device resources.
    if (!postEffects) {
        // The deleter is given here because the type is complete in this file, while the header
        // only declares it.
        postEffects = ServicePtr<MyPostEffectManager>(new MyPostEffectManager(),
                                                      [](MyPostEffectManager* m) { delete m; });
        // The parsed tree lives until the end of this block, so the manager must not keep pointers
        // into it.
        std::unique_ptr<Node> tree = Node::load("Effekte\\PostEffects.efx", archive.get());
        postEffects->load(tree.get(), archive.get());
    }
    TexturenManager* textures = D3D::getInstance()->getTexturenManager();
    const SearchPath paths("Misc\\");
    const std::string list = "misc.prt";
    for (int set = 0; set < 2; ++set) {
        std::array<Textur*, 9>& target = set == 0 ? frameParts2 : frameParts3;
        for (int i = 0; i < 9; ++i) {
            const std::string part = kPartNames[set][i];
            const TexturRequest request(&list, &paths, &part, archive.get());
            target[std::size_t(i)] = textures->getTextur(&request, true);
        }
    }
}

void MyGlobals::drawFrame(const std::array<Textur*, 9>& parts, int left, int top, int right, int bottom,
                          int corner, platform::Color color) {
    Sprite* sprite = D3D::existingSprite();
    if (!sprite)
        return;
    const std::array<platform::Rect, 9> rects = frameRects(left, top, right, bottom, corner);
    for (std::size_t i = 0; i < 9; ++i)
        sprite->drawPartInRect(parts[i], &rects[i], 1, 1, color);
}

void MyGlobals::drawRect2(int left, int top, int right, int bottom, int corner, platform::Color color) {
    drawFrame(frameParts2, left, top, right, bottom, corner, color);
}

void MyGlobals::drawRect3(int left, int top, int right, int bottom, int corner, platform::Color color) {
    drawFrame(frameParts3, left, top, right, bottom, corner, color);
}
