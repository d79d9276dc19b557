/*
 * Turns play requests into running sound buffers and keeps the device and volumes they depend on.
 * Play calls add a request only while a device exists and the sound volume is not 0; each call of
 * update then steps the requests and drops those that have finished. A request borrows a slot of
 * its sound's buffer array, and requests for one sound share those slots and its start counter.
 * The sound must therefore outlive its requests, which is why they are stopped before the sound
 * manager is replaced or destroyed.
 */
#include "core/DSound.h"

#include "core/DataBounds.h"
#include "core/Engine.h"
#include "core/FrameTimer.h"
#include "core/GameFile.h"
#include "core/Logger.h"
#include "core/Node.h"
#include "core/SingleInstances.h"
#include "core/WaveFile.h"

#include <algorithm>
#include <cmath>

namespace audio = platform::audio;

namespace {

constexpr int kLogChannel = 6;
// Names are copied into a buffer of 260 characters before they are opened.
constexpr std::size_t kMaxNameChars = 259;

// Without an engine or a timer the step is 0, so pending delays and intervals stand still rather
// than run out.
double frameTime(Engine* engine) {
    FrameTimer* timer = engine ? engine->getFrameTimer() : nullptr;
    return timer ? timer->getDelta() : 0.0;
}

// A null buffer or a failed status query counts as not playing, so PlayRequest::process ends that
// playback instead of waiting on a buffer that gives no answer.
bool isPlaying(audio::SoundBuffer* buffer) {
    std::uint32_t status = 0;
    return buffer && SUCCEEDED(buffer->getStatus(&status)) && (status & audio::kStatusPlaying) != 0;
}

// Takes a null slot as well as a slot without a buffer. Buffers are reused, so the position goes
// back to 0 for the next playback to begin at the start.
void stopAndRewind(Sound::BufferSlot* slot) {
    if (slot && *slot) {
        (*slot)->stop();
        (*slot)->setCurrentPosition(0);
    }
}

} // namespace

// ---- PlayRequest -----------------------------------------------------------------------------

PlayRequest::PlayRequest(Sound* sound, int volume, int repeats, double delay, double interval, bool loop)
    : delay(delay), sound(sound), repeats(repeats), interval(interval), intervalTimer(interval),
      volume(volume), loop(loop), engine(existingHub()) {}

// Volumes 100 and 100 give 0, full level; 100 and 50 give 0.5 * 3000 - 3000 = -1500, or 15 dB
// quieter; a 0 on either side gives -3000. Clamping before the cast keeps an oversized percentage
// from overflowing the integer.
std::int32_t PlayRequest::bufferVolume(double requestVolume, double soundVolume) {
    const double v = std::trunc((requestVolume / 100.0) * (soundVolume / 100.0) * 3000.0 - 3000.0);
    return std::int32_t(std::clamp(v, double(audio::kVolumeMin), double(audio::kVolumeMax)));
}

// Needs a non-null sound. The search runs from the last slot down, the order the rotation in
// process counts on; on false, current is left as it was.
bool PlayRequest::startFreeBuffer(double soundVolume) {
    Sound::BufferSlot* slots = sound->getBuffers();
    for (int i = sound->getBufferCount() - 1; i >= 0; --i) {
        audio::SoundBuffer* buffer = slots[i].get();
        if (!buffer || isPlaying(buffer))
            continue;
        current = &slots[i];
        buffer->setVolume(bufferVolume(volume, soundVolume));
        // A buffer that cannot start still counts as started; its status ends the playback.
        buffer->play(loop ? audio::kPlayLooping : 0);
        // The addition is unsigned so that the counter wraps at its upper end instead of
        // overflowing a signed int.
        sound->counter = int(unsigned(sound->counter) + 1u);
        return true;
    }
    return false;
}

// After the delay a request is in one of three states: not armed (waiting out the interval), armed
// with a current slot (watching it play) or armed without one (about to start). A new request is
// armed, so its first playback skips the interval.
void PlayRequest::process() {
    const double dt = frameTime(engine);
    if (delay > 0.0) {
        delay -= dt;
        if (delay > 0.0)
            return;
    }

    if (!armed) {
        if (intervalTimer > 0.0) {
            intervalTimer -= dt;
            if (intervalTimer > 0.0)
                return;
        }
        // Arming uses up this step and the buffer starts in the next. Even with an interval of 0,
        // the end is noticed in one frame, the request armed in the second and restarted in the
        // third.
        if (repeats > 0)
            armed = true;
        return;
    }

    const double soundVolume = DSound::getInstance()->soundVolume;
    if (current) {
        audio::SoundBuffer* buffer = current->get();
        const bool playing = isPlaying(buffer);
        // Set again each frame, so a change of either volume reaches a sound that is already
        // playing.
        if (buffer)
            buffer->setVolume(bufferVolume(volume, soundVolume));
        if (playing)
            return;
        // The playback is over. With repeats going from 1 to 0 the request is finished and update
        // erases it in the same pass; from 2 to 1 it waits for its interval.
        intervalTimer = interval;
        repeats -= 1;
        armed = false;
        current = nullptr;
        return;
    }

    // A sound without buffers has nothing to play: the request ends.
    if (!sound || sound->getBufferCount() < 1) {
        repeats = 0;
        armed = false;
        return;
    }
    if (startFreeBuffer(soundVolume))
        return;

    // Every buffer is busy: cut off the one next in rotation and take whichever is free now.
    const int n = sound->getBufferCount();
    // With 3 buffers the first starts use slots 2, 1 and 0; the counter is then 3, so the index is
    // 3 - 0 - 1 = 2, the slot started longest ago. Adding n before the second remainder keeps the
    // index in range when the counter has wrapped to a negative value.
    const int index = n - ((sound->counter % n) + n) % n - 1;
    stopAndRewind(&sound->getBuffers()[index]);
    if (startFreeBuffer(soundVolume))
        return;
    // No buffer could be freed (released buffers): this playback is given up as if it had ended.
    intervalTimer = interval;
    repeats -= 1;
    armed = false;
}

bool PlayRequest::isFinished() const {
    return !current && delay <= 0.0 && repeats <= 0;
}

// Clearing the delay and the repeats along with the slot makes isFinished true, so the next update
// would erase the request.
void PlayRequest::stop() {
    stopAndRewind(current);
    current = nullptr;
    delay = 0.0;
    repeats = 0;
}

void PlayRequest::setVolume(double v) {
    volume = int(v);
}

// ---- DSound: instance and settings -----------------------------------------------------------

DSound* DSound::getInstance() {
    return SingleInstance<DSound>::get("DSound");
}

DSound::DSound() {
    engine = existingHub();
    loadSettings(engine ? engine->getConfig() : nullptr);
    initFailed = false;
}

void DSound::loadSettings(const Node* root) {
    // Defaults go in first because each setting is overwritten only when its node exists.
    soundVolume = kDefaultSoundVolume;
    musicVolume = kDefaultMusicVolume;
    soundBuffers = kDefaultSoundBuffers;
    if (root) {
        if (Node* sound = root->getChild(0, "Sound")) {
            if (Node* v = sound->getChild(0, "Volume"))
                soundVolume = float(v->getInt(0, int(soundVolume)));
            if (Node* b = sound->getChild(0, "P_Sounds"))
                soundBuffers = b->getInt(0, soundBuffers);
        }
        if (Node* musik = root->getChild(0, "Musik"))
            if (Node* v = musik->getChild(0, "Volume"))
                musicVolume = float(v->getInt(0, int(musicVolume)));
    }
    // A hand-edited count below 1 would make sounds without buffers; a huge one would load every
    // sound that many times over.
    soundBuffers =
        databounds::clampCount(soundBuffers, 1, kMaxSoundBuffers, kLogChannel, "DSound::DSound", "P_Sounds");
    // Keeping a matching manager lets queued requests play on when settings are reloaded.
    if (soundManager && soundManager->getBuffersPerSound() == soundBuffers)
        return;
    stopAll();
    soundManager = std::make_unique<SoundManager>(soundBuffers);
}

// Requests are stopped while their slots still exist, then the sounds go, and the device is
// released last because the buffers came from it.
DSound::~DSound() {
    for (auto& request : requests)
        request->stop();
    requests.clear();
    soundManager.reset();
    device.reset();
    logLine(kLogChannel, 0, "DSound::~DSound   DirectSound freigegeben!");
}

void DSound::saveConfig(Node* root) {
    if (!root)
        return;
    auto sound = std::make_unique<Node>("Sound");
    auto volume = std::make_unique<Node>("Volume");
    volume->addValue(std::make_unique<NodeValue>(double(soundVolume)));
    sound->addChild(std::move(volume));
    auto buffers = std::make_unique<Node>("P_Sounds");
    buffers->addValue(std::make_unique<NodeValue>(soundBuffers));
    sound->addChild(std::move(buffers));
    root->addChild(std::move(sound));

    auto musik = std::make_unique<Node>("Musik");
    auto mvolume = std::make_unique<Node>("Volume");
    mvolume->addValue(std::make_unique<NodeValue>(double(musicVolume)));
    musik->addChild(std::move(mvolume));
    root->addChild(std::move(musik));
}

// ---- DSound: device --------------------------------------------------------------------------

HRESULT DSound::initDSound() {
    // Any earlier device is released before a new one is requested.
    device.reset();
    HRESULT hr = audio::SoundDevice::create(&device);
    if (SUCCEEDED(hr) && device) {
        const auto window = engine ? engine->getMainWindow() : platform::window::NoWindow;
        hr = device->setCooperativeLevel(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(window)),
                                         audio::kLevelExclusive);
    } else if (SUCCEEDED(hr)) {
        // Success without a device object is treated as a failure.
        hr = E_FAIL;
    }
    if (FAILED(hr)) {
        // The volumes stay as configured, so the settings file keeps the player's choice; with no
        // device every play call is ignored for the rest of the run.
        device.reset();
        initFailed = true;
        logLine(kLogChannel, 2, "DSound::initDSound   DirectSound konnte nicht erstellt werden!");
        return E_FAIL;
    }
    initFailed = false;
    return S_OK;
}

void DSound::releaseDevice() {
    device.reset();
}

bool DSound::loadSound(int n, Sound::BufferSlot* buffers, const std::string& file, GobArchive* archive) {
    if (!device) {
        logLine(kLogChannel, 2,
                "DSound::loadSound   Sound nicht geladen geladen weil kein d_sound initialisiert:  " + file);
        return false;
    }
    const std::string name = file.substr(0, kMaxNameChars);
    for (int i = 0; i < n; ++i) {
        WaveFile wave;
        std::optional<std::vector<std::uint8_t>> bytes = readGameFile(name, archive);
        const HRESULT opened = bytes ? wave.openFromBytes(std::move(*bytes)) : E_FAIL;
        if (FAILED(opened)) {
            logLine(kLogChannel, 2, "DSound::loadSound   Konnte Sound nicht laden:  " + file);
            return false;
        }
        // The volume capability is requested because PlayRequest sets the volume on each buffer it
        // plays.
        const audio::BufferDesc desc{audio::kCapsControlVolume, wave.getSize(), wave.getFormat()};
        if (FAILED(device->createBuffer(desc, &buffers[i])) || !buffers[i]) {
            logLine(kLogChannel, 2, "DSound::loadSound   Konnte Sound nicht laden:  " + file);
            return false;
        }
        void* area = nullptr;
        std::uint32_t areaBytes = 0;
        if (FAILED(buffers[i]->lock(0, 0, &area, &areaBytes, nullptr, nullptr, audio::kLockEntireBuffer)))
            return false;
        std::uint32_t got = 0;
        const HRESULT readResult = wave.read(static_cast<std::uint8_t*>(area), areaBytes, &got);
        // Unlocked before the read result is checked, so a failed read does not leave the buffer
        // locked.
        const HRESULT unlocked = buffers[i]->unlock(area, areaBytes, nullptr, 0);
        if (FAILED(readResult) || FAILED(unlocked))
            return false;
        wave.close();
    }
    logLine(kLogChannel, 0, "DSound::loadSound   Sound geladen:  " + file);
    return true;
}

// ---- DSound: the queue -----------------------------------------------------------------------

bool DSound::canQueue() const {
    // Guards only the entry to the queue; requests already in it are still advanced by update.
    return device && soundVolume != 0.f;
}

void DSound::playSound(Sound* sound) {
    if (canQueue() && sound)
        requests.push_back(std::make_unique<PlayRequest>(sound, 100, 1, 0.0, 0.0, false));
}

void DSound::playSoundLooped(Sound* sound) {
    if (canQueue() && sound)
        requests.push_back(std::make_unique<PlayRequest>(sound, 100, 1, 0.0, 0.0, true));
}

void DSound::queueRequest(PlayRequest* request) {
    // Owned from the first line, so a refused request is deleted on return.
    std::unique_ptr<PlayRequest> owned(request);
    if (owned && canQueue())
        requests.push_back(std::move(owned));
}

void DSound::update() {
    // Running backwards lets an entry be erased without shifting those still to be visited.
    for (std::size_t i = requests.size(); i-- > 0;) {
        PlayRequest& r = *requests[i];
        r.process();
        if (r.isFinished())
            requests.erase(requests.begin() + std::ptrdiff_t(i));
    }
}

void DSound::stopAll() {
    for (std::size_t i = requests.size(); i-- > 0;) {
        requests[i]->stop();
        requests.erase(requests.begin() + std::ptrdiff_t(i));
    }
}

void DSound::setRequestVolumes(double v) {
    for (auto& request : requests)
        request->setVolume(v);
}
