/*
 * Keeps one shared set of replaceable functions through which story code reaches glitter, unlocks,
 * texts and sound. storyServices hands out a reference to that set, so a function swapped there
 * serves later calls through it, and resetStoryServices restores the defaults.
 */
#include "ui/StoryServices.h"

#include "core/DSound.h"
#include "core/Engine.h"
#include "core/Profil.h"
#include "core/ProfilManager.h"
#include "gfx/Glitter.h"
#include "ui/Textmanager.h"

namespace {

StoryServices defaults() {
    StoryServices s;
    s.addGlitter = [](platform::Vec2 offset, platform::Rect rect, std::uint32_t count, int mode,
                      platform::Vec2 scale) {
        // Looked up at each call, not when the defaults are built, so they may be installed before
        // the engine exists.
        Glittermanager* glitter = Engine::exists() ? Engine::getInstance()->getGlittermanager() : nullptr;
        if (glitter)
            glitter->addGlitter(offset.x, offset.y, rect, count, mode, scale.x, scale.y);
    };
    s.addUnlock = [](const std::string& name) {
        // No profile manager means no active profile: nothing to store.
        if (!ProfilManager::exists())
            return;
        if (Profil* profil = ProfilManager::getInstance()->getActiveProfil())
            profil->addUnlock(name);
    };
    s.getText = [](const std::string& key) -> std::optional<std::string> {
        Textmanager* texts = Engine::exists() ? Engine::getInstance()->getTextmanager() : nullptr;
        const std::string* text = texts ? texts->getText(key) : nullptr;
        if (!text)
            return std::nullopt;
        // Returned as a copy, so the caller's text survives a later clear of the table.
        return *text;
    };
    s.playSound = [](Sound* sound) {
        if (!sound || !Engine::exists())
            return;
        if (DSound* service = Engine::getInstance()->getDSound())
            service->playSound(sound);
    };
    return s;
}

StoryServices& instance() {
    // Built on the first call, so other code may use it during static initialisation.
    static StoryServices services = defaults();
    return services;
}

} // namespace

StoryServices& storyServices() {
    return instance();
}

void resetStoryServices() {
    // Assigns into the same object: references already handed out stay valid and see the defaults.
    instance() = defaults();
}
