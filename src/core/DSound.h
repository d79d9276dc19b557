#pragma once
// The sound service as the shell and the hub use it: the two volume settings ("Sound" and
// "Musik" of the settings file), device start-up, the per-frame play queue and stopping every
// sound. Playing sounds comes with the sound service's own work; until then the queue is empty.
// A single instance (getInstance); main thread only.
#include "platform/base/Result.h"

class Node;

class DSound {
public:
    /// The service, created on first use with the settings of the hub's tree.
    static DSound *getInstance();

    /// Creates and sets up the sound device. S_OK or E_FAIL (the sound volume then becomes 0).
    HRESULT initDSound();
    /// Advances the play queue; once per frame.
    void update();
    /// Stops every playing request and empties the queue.
    void stopAll();
    /// Appends the sections "Sound" (Volume, P_Sounds) and "Musik" (Volume) to the new root.
    void saveConfig(Node *root);

    float getMusicVolume() const { return musicVolume; }

    /// Sound-effect and music volumes in percent; read and changed by the options.
    float soundVolume = 100.f;
    float musicVolume = 50.f;
    int soundBuffers = 15;
    bool initFailed = false;

private:
    DSound();
};
