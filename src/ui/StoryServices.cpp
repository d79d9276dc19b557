#include "ui/StoryServices.h"

#include "core/DSound.h"
#include "core/Engine.h"

namespace {

StoryServices defaults() {
    StoryServices s;
    // The glitter overlay, the profiles, the text table and the named fonts are wired here as
    // their services become available; until then these calls draw or record nothing.
    s.addGlitter = [](platform::Vec2, platform::Rect, std::uint32_t, int, platform::Vec2) {};
    s.addUnlock = [](const std::string&) {};
    s.getText = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
    s.drawText = [](const std::string&, const std::string&, platform::Rect, std::uint32_t, platform::Color) {
    };
    s.drawTextOutline = [](const std::string&, const std::string&, platform::Rect, double, int, int,
                           std::uint32_t, platform::Color) {};
    s.playSound = [](Sound* sound) {
        if (!sound || !Engine::exists())
            return;
        if (DSound* service = Engine::getInstance()->getDSound())
            service->playSound(sound);
    };
    return s;
}

StoryServices& instance() {
    static StoryServices services = defaults();
    return services;
}

} // namespace

StoryServices& storyServices() {
    return instance();
}

void resetStoryServices() {
    instance() = defaults();
}
