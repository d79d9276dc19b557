#pragma once
// The sound service: the sound device, the sound-effect and music volumes (the settings sections
// "Sound" and "Musik"), a SoundManager of its own for the interface sounds and the queue of play
// requests that DSound::update advances once per frame.
//
// Playing a sound: DSound::playSound(sound) or DSound::playSoundLooped(sound), or a PlayRequest
// made by the caller and handed to DSound::queueRequest (delay, repeats, interval, volume). Each
// frame a request counts its delay down on the scaled frame time, takes a free buffer of its
// sound (the busy one next in rotation when all are busy), keeps its volume up to date and, once
// the buffer has ended, waits its interval and plays again while repeats are left.
//
// Without a sound device (start-up failed, or not started yet) nothing is queued; the volumes
// keep their configured values so the settings are written back unchanged.
//
// A single instance (getInstance); main thread only.
#include "core/SingleInstances.h"
#include "core/SoundManager.h"
#include "platform/audio/SoundDevice.h"
#include "platform/base/Result.h"

#include <memory>
#include <string>
#include <vector>

class Engine;
class GobArchive;
class Node;

/// One queued playback of a sound. Made by the caller, owned by the queue once queued.
class PlayRequest {
public:
    /// volume: percent (100 for ordinary plays); repeats: playbacks to make; delay: seconds
    /// before the first; interval: seconds between the end of one playback and the next start.
    PlayRequest(Sound* sound, int volume, int repeats, double delay, double interval, bool loop);

    /// One frame's step: delay, start, watch, interval.
    void process();
    /// No buffer playing for it, no delay and no repeats left.
    bool isFinished() const;
    /// Stops and rewinds its buffer and ends the request.
    void stop();
    /// The request's volume in percent (truncated).
    void setVolume(double v);

    /// The buffer volume in hundredths of a decibel for a request volume and the sound volume
    /// (both percent): trunc(V/100 * S/100 * 3000 - 3000), kept inside the device's range.
    static std::int32_t bufferVolume(double requestVolume, double soundVolume);

    double delay = 0.0;
    Sound* sound = nullptr;
    int repeats = 0;
    double interval = 0.0;
    double intervalTimer = 0.0;
    int volume = 100;
    bool loop = false;
    Engine* engine = nullptr;
    /// The slot of the sound's buffer array this request plays, or null.
    Sound::BufferSlot* current = nullptr;
    /// The next step starts a playback.
    bool armed = true;

private:
    bool startFreeBuffer(double soundVolume);
};

class DSound {
public:
    /// The service, created on first use with the settings of the hub's tree.
    static DSound* getInstance();
    /// Stops and deletes every request, deletes the own sounds, releases the device.
    ~DSound();
    DSound(const DSound&) = delete;
    DSound& operator=(const DSound&) = delete;

    /// Creates the sound device and sets its cooperative level on the main window. S_OK, or
    /// E_FAIL with initFailed set and no device (the volumes are kept).
    HRESULT initDSound();
    /// Queues sound at volume 100, once, at once. Nothing without a device, at sound volume 0 or
    /// for a null sound.
    void playSound(Sound* sound);
    /// As playSound, looping until stopAll.
    void playSoundLooped(Sound* sound);
    /// Takes ownership of the request and queues it; without a device or at sound volume 0 the
    /// request is deleted instead.
    void queueRequest(PlayRequest* request);
    /// Advances every request, the last queued first, and deletes the finished ones.
    void update();
    /// Stops, rewinds and deletes every request; the queue is empty afterwards.
    void stopAll();
    /// Creates n buffers in buffers[0 .. n-1], each filled by its own reading of the WAVE file
    /// (from the archive when one is given, else from disk). False when there is no device or a
    /// buffer cannot be made (the buffers made so far stay in the array); logs on channel 6.
    bool loadSound(int n, Sound::BufferSlot* buffers, const std::string& file, GobArchive* archive);
    /// Reads the sections "Sound" (Volume, P_Sounds) and "Musik" (Volume) of the settings root,
    /// with the first start's values where they say nothing (or root is null), and keeps the
    /// buffers per sound inside 1 to kMaxSoundBuffers. The own sound manager is made anew when it
    /// is missing or holds another number of buffers per sound; the queue is stopped first, since
    /// it may play the old manager's sounds.
    void loadSettings(const Node* root);
    /// Appends the sections "Sound" (Volume, P_Sounds) and "Musik" (Volume) to the new root.
    void saveConfig(Node* root);
    /// Sets every queued request's volume (truncated to a whole percent).
    void setRequestVolumes(double v);
    /// Releases the device.
    void releaseDevice();

    float getMusicVolume() const { return musicVolume; }
    /// Whether sounds can be played: the device exists.
    SoundManager* getSoundManager() { return soundManager.get(); }
    platform::audio::SoundDevice* getDevice() { return device.get(); }
    int countRequests() const { return int(requests.size()); }
    /// The queued requests in queue order (owned by the service).
    const std::vector<std::unique_ptr<PlayRequest>>& getRequests() const { return requests; }

    /// Set when setting up the device failed; the options then leave the sound volume alone.
    bool initFailed = false;
    /// The first start's volumes and buffers per sound.
    static constexpr float kDefaultSoundVolume = 100.f;
    static constexpr float kDefaultMusicVolume = 50.f;
    static constexpr int kDefaultSoundBuffers = 15;
    /// Sound-effect and music volumes in percent; read and changed by the options.
    float soundVolume = kDefaultSoundVolume;
    float musicVolume = kDefaultMusicVolume;
    /// Most buffers per sound "P_Sounds" may ask for: a sound overlapping itself more often
    /// than this is not heard apart, and each buffer holds the whole sound.
    static constexpr int kMaxSoundBuffers = 64;
    /// Buffers per sound of the own manager, 1 to kMaxSoundBuffers.
    int soundBuffers = kDefaultSoundBuffers;

private:
    friend class SingleInstance<DSound>;
    DSound();
    bool canQueue() const;

    std::unique_ptr<platform::audio::SoundDevice> device;
    std::unique_ptr<SoundManager> soundManager;
    Engine* engine = nullptr;
    std::vector<std::unique_ptr<PlayRequest>> requests;
};
