/*
 * Turns device and buffer calls into changes to a Voice that the mixer plays. createBuffer checks
 * the description, fills a voice with silence, adds it to the mixer and wraps both in a
 * SoundBuffer, whose own mixer reference lets it outlive the device. Calls that read or change
 * playback first bring the mixer up to the clock, then record themselves, and take the mixer's
 * mutex last, to touch the voice.
 */
#include "platform/audio/SoundDevice.h"

#include "platform/backend/AudioBackend.h"
#include "platform/backend/Backend.h"

#include <mutex>
#include <new>

namespace platform::audio {

// ---- Recorded calls ----------------------------------------------------------------------------

namespace {

int gNextBufferId = 1;

void record(std::string line) {
    backendServices().audio().record(std::move(line));
}

std::string tag(int id) {
    return " #" + std::to_string(id);
}

} // namespace

// ---- SoundDevice -------------------------------------------------------------------------------

HRESULT SoundDevice::create(std::unique_ptr<SoundDevice>* out) {
    if (!out)
        return E_POINTER;
    // Destroys a device the caller still held, so its release is recorded before this creation and
    // a failure leaves null behind.
    out->reset();
    record("create device");
    if (const HRESULT hr = backendServices().audio().beforeCreateDevice(); FAILED(hr))
        return hr;
    std::shared_ptr<Mixer> mixer = acquireOutput();
    if (!mixer)
        return kErrorNoDevice;
    out->reset(new SoundDevice(std::move(mixer)));
    return S_OK;
}

SoundDevice::~SoundDevice() {
    record("release device");
}

HRESULT SoundDevice::setCooperativeLevel(const void*, std::uint32_t level) {
    record("level " + std::to_string(level));
    return level >= kLevelNormal && level <= kLevelWritePrimary ? S_OK : E_INVALIDARG;
}

namespace {

// Block alignment must match exactly: 16-bit stereo needs 2 * 16 / 8 = 4. This also keeps it above
// zero, which the divisions in createBuffer and setCurrentPosition rely on.
bool playableFormat(const WaveFormat& f) {
    return f.formatTag == kFormatPcm && (f.channels == 1 || f.channels == 2) &&
           (f.bitsPerSample == 8 || f.bitsPerSample == 16) && f.samplesPerSec >= 100 &&
           f.samplesPerSec <= 200000 && f.blockAlign == f.channels * f.bitsPerSample / 8;
}

} // namespace

HRESULT SoundDevice::createBuffer(const BufferDesc& desc, std::unique_ptr<SoundBuffer>* out) {
    if (!out)
        return E_POINTER;
    out->reset();
    if (desc.format) {
        const WaveFormat& f = *desc.format;
        record("create bytes=" + std::to_string(desc.bytes) + " tag=" + std::to_string(f.formatTag) +
               " rate=" + std::to_string(f.samplesPerSec) + " bits=" + std::to_string(f.bitsPerSample) +
               " channels=" + std::to_string(f.channels));
    } else {
        record("create bytes=" + std::to_string(desc.bytes) + " no format");
    }
    // The largest block alignment accepted below is 4, so the minimum of 4 bytes holds at least
    // one whole frame.
    if (!desc.format || desc.bytes < 4 || desc.bytes > 0x0FFFFFFFu)
        return E_INVALIDARG;
    if (!playableFormat(*desc.format))
        return kErrorBadFormat;
    auto voice = std::make_shared<Voice>();
    try {
        // Unwritten bytes play as silence: 8-bit samples are unsigned with their midpoint at 0x80,
        // 16-bit ones are signed around 0.
        voice->data = std::make_shared<std::vector<std::uint8_t>>(desc.bytes,
                                                                  desc.format->bitsPerSample == 8 ? 0x80 : 0);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    voice->format = *desc.format;
    voice->frames = desc.bytes / desc.format->blockAlign;
    // Format and frame count are set before this, because from here on the mixer may read the
    // voice on its own thread.
    mixer_->addVoice(voice);
    out->reset(new SoundBuffer(mixer_, std::move(voice), desc.flags, gNextBufferId++));
    return S_OK;
}

void SoundDevice::update() {
    mixer_->syncToClock();
}

// ---- SoundBuffer -------------------------------------------------------------------------------

SoundBuffer::SoundBuffer(std::shared_ptr<Mixer> mixer, std::shared_ptr<Voice> voice, std::uint32_t flags,
                         int id)
    : mixer_(std::move(mixer)), voice_(std::move(voice)), flags_(flags), id_(id) {}

SoundBuffer::~SoundBuffer() {
    record("release" + tag(id_));
    mixer_->removeVoice(voice_.get());
}

// Lets the time up to a call play out under the old state, before the caller reads or changes it.
void SoundBuffer::sync() {
    mixer_->syncToClock();
}

HRESULT SoundBuffer::lock(std::uint32_t offset, std::uint32_t bytes, void** first, std::uint32_t* firstBytes,
                          void** second, std::uint32_t* secondBytes, std::uint32_t flags) {
    sync();
    record("lock" + tag(id_));
    if (!first || !firstBytes)
        return E_INVALIDARG;
    const std::uint32_t size = this->bytes();
    std::lock_guard guard(mixer_->mutex());
    if (flags & kLockFromWriteCursor)
        offset = voice_->frame * voice_->format.blockAlign;
    // Comes after the cursor flag, so with both set the whole buffer wins.
    if (flags & kLockEntireBuffer) {
        offset = 0;
        bytes = size;
    }
    if (offset >= size || bytes == 0 || bytes > size)
        return E_INVALIDARG;
    // Only the first of several open locks prepares the bytes; base is read afterwards, so the
    // pointers handed out refer to the data in place after the call.
    if (voice_->locks == 0)
        Mixer::ownBytes(*voice_);
    std::uint8_t* base = voice_->data->data();
    // A range past the end splits in two: with size 1000, offset 900 and 300 bytes, the first part
    // is 100 bytes at 900 and the second 200 at the start. Without second, the range is cut to the
    // first 100.
    const std::uint32_t toEnd = size - offset;
    *first = base + offset;
    *firstBytes = bytes <= toEnd ? bytes : toEnd;
    if (second)
        *second = bytes > toEnd ? base : nullptr;
    if (secondBytes)
        *secondBytes = second && bytes > toEnd ? bytes - toEnd : 0;
    ++voice_->locks;
    return S_OK;
}

// Sizes and the second pointer are ignored; first only has to point inside the data. Each
// successful call closes one lock, and the last one hands the bytes on to shareBytes.
HRESULT SoundBuffer::unlock(void* first, std::uint32_t, void*, std::uint32_t) {
    record("unlock" + tag(id_));
    std::lock_guard guard(mixer_->mutex());
    const std::uint8_t* p = static_cast<const std::uint8_t*>(first);
    const std::uint8_t* base = voice_->data->data();
    if (voice_->locks == 0 || !p || p < base || p >= base + voice_->data->size())
        return E_INVALIDARG;
    if (--voice_->locks == 0)
        mixer_->shareBytes(*voice_);
    return S_OK;
}

HRESULT SoundBuffer::play(std::uint32_t flags) {
    sync();
    const bool loop = (flags & kPlayLooping) != 0;
    record("play" + tag(id_) + (loop ? " looping" : " once"));
    std::lock_guard guard(mixer_->mutex());
    voice_->playing = true;
    voice_->looping = loop;
    return S_OK;
}

HRESULT SoundBuffer::stop() {
    sync();
    record("stop" + tag(id_));
    std::lock_guard guard(mixer_->mutex());
    voice_->playing = false;
    voice_->looping = false;
    return S_OK;
}

HRESULT SoundBuffer::getStatus(std::uint32_t* status) {
    sync();
    record("status" + tag(id_));
    if (!status)
        return E_INVALIDARG;
    std::lock_guard guard(mixer_->mutex());
    *status = voice_->playing ? (kStatusPlaying | (voice_->looping ? kStatusLooping : 0)) : 0;
    return S_OK;
}

HRESULT SoundBuffer::getCurrentPosition(std::uint32_t* play, std::uint32_t* write) {
    sync();
    record("cursor" + tag(id_));
    std::lock_guard guard(mixer_->mutex());
    const std::uint32_t at = voice_->frame * voice_->format.blockAlign;
    if (play)
        *play = at;
    if (write)
        *write = at;
    return S_OK;
}

HRESULT SoundBuffer::setCurrentPosition(std::uint32_t bytes) {
    sync();
    record("position" + tag(id_) + " " + std::to_string(bytes));
    if (bytes > this->bytes())
        return E_INVALIDARG;
    std::lock_guard guard(mixer_->mutex());
    // Whole frames only: at 4 bytes a frame, 10 becomes frame 2, which getCurrentPosition reports
    // as 8.
    voice_->frame = bytes / voice_->format.blockAlign;
    voice_->phase = 0;
    return S_OK;
}

HRESULT SoundBuffer::setVolume(std::int32_t v) {
    sync();
    record("volume" + tag(id_) + " " + std::to_string(v));
    if (!(flags_ & kCapsControlVolume))
        return kErrorControlUnavailable;
    if (v < kVolumeMin || v > kVolumeMax)
        return E_INVALIDARG;
    // Stays outside the mutex: the mixer works from the voice's gain, and getVolume returns this
    // value rather than converting the gain back.
    volume_ = v;
    std::lock_guard guard(mixer_->mutex());
    voice_->gain = gainFromVolume(v);
    return S_OK;
}

HRESULT SoundBuffer::getVolume(std::int32_t* v) {
    if (!v)
        return E_INVALIDARG;
    if (!(flags_ & kCapsControlVolume))
        return kErrorControlUnavailable;
    *v = volume_;
    return S_OK;
}

HRESULT SoundBuffer::getFormat(WaveFormat* out) const {
    if (!out)
        return E_INVALIDARG;
    *out = voice_->format;
    return S_OK;
}

} // namespace platform::audio
