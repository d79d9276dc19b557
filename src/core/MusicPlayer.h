#pragma once
// The music player as the shell and the hub use it: pause while the device is lost, play after a
// reset, the volume. Opening and playing the track comes with the music player's own work; until
// then a player has no file and these calls change nothing. Owned by the hub; main thread only.
#include "platform/base/Result.h"

class MusicPlayer {
public:
    MusicPlayer() = default;
    /// Plays (resumes) the track; E_FAIL without a file.
    HRESULT play();
    /// Pauses the track; E_FAIL without a file.
    HRESULT pause();
    /// Volume in percent; refused (E_FAIL) without a file.
    HRESULT setVolume(int percent);
    bool hasFile() const { return false; }
};
