/*
 * Loads WAVE files through DSound into sets of buffers and shares each set between matching
 * requests. getSound asks the held sounds through matches first; only when none fits does it
 * construct a Sound, whose constructor does the loading. The folder that worked stays in foundIn,
 * which both matches and reload rely on. releaseBuffers followed by reloadAll refills the same
 * Sound objects, so pointers already handed out stay valid.
 */
#include "core/SoundManager.h"

#include "core/DSound.h"
#include "core/SearchPath.h"

// ---- Sound -----------------------------------------------------------------------------------

Sound::Sound(int n, const SoundRequest* request)
    : buffers(std::size_t(n > 0 ? n : 0)), bufferCount(n > 0 ? n : 0), service(DSound::getInstance()),
      fileName(request && request->name ? *request->name : std::string()) {
    if (!request || !request->name) {
        loaded = false;
        return;
    }
    GobArchive* archive = request->archive;
    if (!request->paths) {
        loaded = service->loadSound(bufferCount, buffers.data(), fileName, archive);
        return;
    }
    // An empty folder list tries nothing and loads nothing.
    loaded = false;
    for (int i = 0; i < request->paths->count(); ++i) {
        const std::string folder = request->paths->get(i);
        if (service->loadSound(bufferCount, buffers.data(), SearchPath::makePath(folder, fileName),
                               archive)) {
            loaded = true;
            // Keeps the folder as the list stores it, not the lower-cased path, because matches
            // compares it byte for byte with the folders of later requests.
            foundIn = folder;
            break;
        }
    }
}

Sound::~Sound() {
    releaseBuffers();
}

void Sound::releaseBuffers() {
    for (BufferSlot& slot : buffers)
        slot.reset();
}

bool Sound::matches(const SoundRequest* request) const {
    if (!request || !request->name || *request->name != fileName)
        return false;
    // A sound loaded without search paths has an empty foundIn, so a request with paths matches it
    // only when its list holds the empty folder.
    return !request->paths || request->paths->contains(foundIn);
}

void Sound::reload() {
    const std::string name = foundIn.empty() ? fileName : foundIn + "\\" + fileName;
    loaded = service->loadSound(bufferCount, buffers.data(), name, nullptr);
}

// ---- SoundManager ----------------------------------------------------------------------------

SoundManager::~SoundManager() = default;

Sound* SoundManager::getSound(const SoundRequest* request) {
    for (const auto& sound : sounds)
        if (sound->matches(request))
            return sound.get();
    auto sound = std::make_unique<Sound>(buffersPerSound, request);
    if (!sound->isLoaded())
        return nullptr;
    sounds.push_back(std::move(sound));
    return sounds.back().get();
}

void SoundManager::clear() {
    sounds.clear();
}

void SoundManager::releaseBuffers() {
    for (const auto& sound : sounds)
        sound->releaseBuffers();
}

void SoundManager::reloadAll() {
    for (const auto& sound : sounds)
        sound->reload();
}
