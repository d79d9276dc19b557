#pragma once
// The game's global resources: the open resource archive, the intro switch and the update page's
// address (section "ANWENDUNG" of the settings), the click and hover sounds the front end puts here, the
// post-effect manager, and the two sets of nine frame parts drawn by drawRect2 and drawRect3.
// Created by the shell before the settings are read and owned by the hub. Main thread only.
#include "core/Engine.h"
#include "core/TreeCache.h"
#include "platform/base/Types.h"

#include <array>
#include <memory>
#include <string>

class GobArchive;
class MyPostEffectManager;
class Sound;
class Textur;

/// (left - n, top - n, right + n, bottom + n).
platform::Rect growRect(int left, int top, int right, int bottom, int n);

/// The nine target rectangles of a frame with corner size corner: top-left, top, top-right, left,
/// centre, right, bottom-left, bottom, bottom-right.
std::array<platform::Rect, 9> frameRects(int left, int top, int right, int bottom, int corner);

class MyGlobals final : public APIGlobals {
public:
    /// Intro on, the archive "Dunewick.gob" opened (absent: loose files), then a pause of 1000 ms.
    MyGlobals();
    /// Forgets the kept trees, closes the archive and deletes the post-effect manager.
    ~MyGlobals() override;

    /// "ANWENDUNG" / "INTRO" and "UPDATE_PAGE" of the hub's settings tree; without them the
    /// intro is on and no address is set.
    void loadSettings() override;
    /// Appends "ANWENDUNG" with "INTRO" 1 or 0, and "UPDATE_PAGE" when an address is set.
    void saveSettings(Node* root) override;
    /// Creates the post-effect manager from "Effekte\PostEffects.efx" on the first call, then
    /// requests the eighteen frame parts from the global texture cache (after each device
    /// creation and reset).
    void loadResources() override;
    bool wantsIntro() const override { return playIntro; }
    MyGlobals* asMyGlobals() override { return this; }

    /// Nine-part frames with the sets 2 and 3, each part stretched into its rectangle.
    void drawRect2(int left, int top, int right, int bottom, int corner, platform::Color color);
    void drawRect3(int left, int top, int right, int bottom, int corner, platform::Color color);

    std::unique_ptr<GobArchive> archive;
    /// The part lists and the particle file as parsed, shared by their readers (loadSharedTree);
    /// emptied when the archive closes.
    TreeCache dataTrees;
    bool playIntro = true;
    /// The address of the maker's update page that the front end opens ("" when the settings
    /// name none: then it opens nothing).
    std::string updatePage;
    Sound* clickSound = nullptr;
    Sound* hoverSound = nullptr;
    std::array<Textur*, 9> frameParts2{};
    std::array<Textur*, 9> frameParts3{};
    /// Owned; created by the first loadResources.
    ServicePtr<MyPostEffectManager> postEffects = noService<MyPostEffectManager>();

private:
    void drawFrame(const std::array<Textur*, 9>& parts, int left, int top, int right, int bottom, int corner,
                   platform::Color color);
};

/// The global resources as the game's own type: null when globals is null or another
/// implementation (tests install their own).
inline MyGlobals* myGlobals(APIGlobals* globals) {
    return globals ? globals->asMyGlobals() : nullptr;
}
/// The hub's global resources (the hub is created when there is none yet, as by getInstance).
inline MyGlobals* myGlobals() {
    return myGlobals(Engine::getInstance()->getAPIGlobals());
}
