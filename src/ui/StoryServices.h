#pragma once
// The services of other subsystems that layered backgrounds and story dialogs call: the glitter
// overlay, the active profile's unlocks, the text table and sound playing. Each is one function object, set
// by default to the system's own service (or to doing nothing where that service is absent); tests swap them
// to watch the calls. Main thread only.
#include "platform/base/Types.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class Sound;

struct StoryServices {
    /// A glitter area: offset, rectangle, count, mode, scale (the hub's glitter overlay).
    std::function<void(platform::Vec2 offset, platform::Rect area, std::uint32_t count, int mode,
                       platform::Vec2 scale)>
        addGlitter;
    /// Records an unlocked name in the active profile; nothing without one.
    std::function<void(const std::string& name)> addUnlock;
    /// The text of a key in the active language, or none.
    std::function<std::optional<std::string>(const std::string& key)> getText;
    /// Plays a sound once (the sound service's queue); a null sound plays nothing.
    std::function<void(Sound* sound)> playSound;
};

/// The services in use.
StoryServices& storyServices();
/// Puts every service back to the system's default.
void resetStoryServices();
