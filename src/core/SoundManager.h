#pragma once
// Named sounds of one owner. A Sound is one WAVE file loaded into several sound buffers with the
// same bytes, so that it can overlap with itself; a SoundManager loads each sound on its first
// request and hands out the same Sound for every later request that matches. The sound service
// keeps one manager for the interface sounds; the game screen and the level keep their own.
//
// Sound pointers stay valid while their manager lives; the play queue holds them only while a
// request for them is queued, so an owner stops the queue (DSound::stopAll) before deleting its
// manager. Main thread only.
#include "platform/audio/SoundDevice.h"

#include <memory>
#include <string>
#include <vector>

class DSound;
class GobArchive;
class SearchPath;

/// What names a sound file; filled by the caller and used only during the call.
class SoundRequest {
public:
    /// name: the file name (not owned, must not be null); paths: folders to try in order, or null
    /// for the name unchanged; archive: the open resource archive, or null for loose files.
    SoundRequest(const std::string* name, const SearchPath* paths, GobArchive* archive)
        : name(name), paths(paths), archive(archive) {}

    const std::string* name = nullptr;
    const SearchPath* paths = nullptr;
    GobArchive* archive = nullptr;
};

/// One WAVE file in N buffers.
class Sound {
public:
    using BufferSlot = std::unique_ptr<platform::audio::SoundBuffer>;

    /// Loads the file into n buffers: the name as given without search paths, else each folder
    /// of the request's list in turn until one loads (isLoaded tells the outcome).
    Sound(int n, const SoundRequest* request);
    /// Releases every buffer.
    ~Sound();
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    /// Releases every buffer and empties the slots; the sound stays, ready for reload().
    void releaseBuffers();
    /// Same name (case counts) and, when the request has search paths, the folder this sound was
    /// found in is one of them.
    bool matches(const SoundRequest* request) const;
    /// Reads the file again from disk into the slots (foundIn + "\" + name, or the name alone).
    /// The slots are refilled without releasing what they hold: call releaseBuffers() first.
    void reload();

    bool isLoaded() const { return loaded; }
    int getBufferCount() const { return bufferCount; }
    /// The slot array of getBufferCount() entries (null entries until loaded).
    BufferSlot* getBuffers() { return buffers.data(); }
    const std::string& getFileName() const { return fileName; }
    const std::string& getFoundIn() const { return foundIn; }

    /// Playbacks started; the play queue counts it up and uses it to choose which busy buffer to
    /// cut off.
    int counter = 0;

private:
    bool loaded = true;
    std::vector<BufferSlot> buffers;
    int bufferCount = 0;
    DSound* service = nullptr;
    std::string fileName;
    std::string foundIn;
};

/// The sounds of one owner, each loaded into buffersPerSound buffers.
class SoundManager {
public:
    explicit SoundManager(int buffersPerSound) : buffersPerSound(buffersPerSound) {}
    /// Deletes every sound, releasing its buffers.
    ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    /// The first held sound that matches the request; else a newly loaded one, kept and returned.
    /// Null when it does not load (nothing is kept, so the next request tries again). The manager
    /// keeps ownership.
    Sound* getSound(const SoundRequest* request);
    /// Deletes every sound with its buffers; the manager stays and loads sounds again on request.
    /// Sound pointers it handed out are invalid afterwards: stop the play queue first.
    void clear();
    /// Releases the buffers of every sound; the sounds stay.
    void releaseBuffers();
    /// Sound::reload for every sound, in load order.
    void reloadAll();

    int getBuffersPerSound() const { return buffersPerSound; }
    int countSounds() const { return int(sounds.size()); }

private:
    int buffersPerSound = 0;
    std::vector<std::unique_ptr<Sound>> sounds;
};
