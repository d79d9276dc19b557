#include "platform/audio/Mixer.h"

#include "platform/backend/AudioBackend.h"
#include "platform/backend/Backend.h"
#include "platform/base/Clock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::audio {

float gainFromVolume(std::int32_t v) {
    if (v <= -10000)
        return 0.0f;
    if (v >= 0)
        return 1.0f;
    return float(std::pow(10.0, double(v) / 2000.0));
}

// ---- MixerStream -------------------------------------------------------------------------------

void MixerStream::setCapacity(std::size_t frames) {
    std::lock_guard lock(mutex_);
    ring_.assign(frames * 2, 0.0f);
    capacity_ = frames;
    head_ = 0;
    count_ = 0;
}

std::size_t MixerStream::capacity() const {
    std::lock_guard lock(mutex_);
    return capacity_;
}

std::size_t MixerStream::queuedFrames() const {
    std::lock_guard lock(mutex_);
    return count_;
}

void MixerStream::clear() {
    std::lock_guard lock(mutex_);
    head_ = 0;
    count_ = 0;
}

void MixerStream::push(const float* stereo, std::size_t frames) {
    std::lock_guard lock(mutex_);
    if (capacity_ == 0 || !stereo)
        return;
    if (frames > capacity_) {
        stereo += (frames - capacity_) * 2;
        frames = capacity_;
    }
    const std::size_t overflow = count_ + frames > capacity_ ? count_ + frames - capacity_ : 0;
    head_ = (head_ + overflow) % capacity_;
    count_ -= overflow;
    std::size_t tail = (head_ + count_) % capacity_;
    for (std::size_t left = frames; left > 0;) {
        const std::size_t run = std::min(left, capacity_ - tail);
        std::memcpy(&ring_[tail * 2], stereo, run * 2 * sizeof(float));
        stereo += run * 2;
        left -= run;
        tail = (tail + run) % capacity_;
    }
    count_ += frames;
}

void MixerStream::drainInto(float* out, std::size_t frames) {
    if (paused_.load())
        return;
    std::lock_guard lock(mutex_);
    const std::size_t take = std::min(frames, count_);
    const float g = gain_.load();
    for (std::size_t i = 0; i < take; ++i) {
        const std::size_t at = ((head_ + i) % capacity_) * 2;
        if (out) {
            out[i * 2] += ring_[at] * g;
            out[i * 2 + 1] += ring_[at + 1] * g;
        }
    }
    if (capacity_)
        head_ = (head_ + take) % capacity_;
    count_ -= take;
    consumed_.fetch_add(take);
}

// ---- Mixer: voices -----------------------------------------------------------------------------

Mixer::Mixer(int outputRate, bool pulledByClock) : rate_(outputRate), pulledByClock_(pulledByClock) {}

Mixer::~Mixer() = default;

namespace {

// Voices and streams are added and removed under the mixer's lock, as the audio thread mixes them.
template <class T>
void addLocked(std::mutex& mutex, std::vector<std::shared_ptr<T>>& list, const std::shared_ptr<T>& item) {
    std::lock_guard lock(mutex);
    list.push_back(item);
}

template <class T>
void removeLocked(std::mutex& mutex, std::vector<std::shared_ptr<T>>& list, const T* item) {
    std::lock_guard lock(mutex);
    std::erase_if(list, [item](const auto& p) { return p.get() == item; });
}

} // namespace

void Mixer::addVoice(const std::shared_ptr<Voice>& v) {
    addLocked(mutex_, voices_, v);
}

void Mixer::removeVoice(const Voice* v) {
    removeLocked(mutex_, voices_, v);
}

void Mixer::addStream(const std::shared_ptr<MixerStream>& s) {
    addLocked(mutex_, streams_, s);
}

void Mixer::removeStream(const MixerStream* s) {
    removeLocked(mutex_, streams_, s);
}

namespace {

// Puts the voice at source frame frame: there while it is inside the sound, wrapped to the start
// of the loop when it plays looped; a sound played once stops at its end and is back at its start.
void moveTo(Voice& v, std::uint64_t frame) {
    if (frame < v.frames) {
        v.frame = std::uint32_t(frame);
    } else if (v.looping && v.frames > 0) {
        v.frame = std::uint32_t(frame % v.frames);
    } else {
        v.playing = false;
        v.looping = false;
        v.frame = 0;
        v.phase = 0;
    }
}

} // namespace

// The position moves by rate/outputRate source frames per output frame, kept exactly as a whole
// frame count and a phase in units of 1/outputRate, so mixing and plain advancing agree to the
// frame and long runs never drift.
void Mixer::advanceVoice(Voice& v, std::uint64_t outFrames) const {
    if (!v.playing)
        return;
    const std::uint64_t out = std::uint64_t(rate_);
    const std::uint64_t total = v.phase + outFrames * std::uint64_t(v.format.samplesPerSec);
    const std::uint64_t frame = std::uint64_t(v.frame) + total / out;
    v.phase = total % out;
    moveTo(v, frame);
}

namespace {

float sampleOf(const Voice& v, std::uint32_t frame, int channel) {
    const std::vector<std::uint8_t>& data = *v.data;
    const std::size_t at = std::size_t(frame) * v.format.blockAlign;
    const int ch = v.format.channels == 2 ? channel : 0;
    if (v.format.bitsPerSample == 8)
        return (float(data[at + std::size_t(ch)]) - 128.0f) / 128.0f;
    const std::size_t b = at + std::size_t(ch) * 2;
    return float(std::int16_t(std::uint16_t(data[b] | (data[b + 1] << 8)))) / 32768.0f;
}

// A hash of a buffer's size and of 64 words of eight bytes spread evenly over it (and its last
// word): equal bytes give equal hashes, and a level's sounds of up to megabytes each are hashed in
// a few hundred steps when they load. Buffers with the same hash have their bytes compared whole
// before they are shared, so two that differ only between the words are still kept apart.
std::uint64_t hashBytes(const std::vector<std::uint8_t>& bytes) {
    constexpr std::size_t kWords = 64;
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ bytes.size();
    auto mix = [&h, &bytes](std::size_t at) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + at, 8);
        h = (h ^ word) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 29;
    };
    if (bytes.size() < 8) {
        for (const std::uint8_t b : bytes)
            h = (h ^ b) * 0x100000001B3ull;
        return h;
    }
    const std::size_t words = bytes.size() / 8;
    const std::size_t step = std::max<std::size_t>(1, words / kWords);
    for (std::size_t w = 0; w < words; w += step)
        mix(w * 8);
    mix(bytes.size() - 8);
    return h;
}

} // namespace

void Mixer::shareBytes(Voice& v) {
    const std::uint64_t h = hashBytes(*v.data);
    const auto [from, to] = bytesByHash_.equal_range(h);
    for (auto it = from; it != to;) {
        std::shared_ptr<std::vector<std::uint8_t>> held = it->second.lock();
        if (!held) {
            it = bytesByHash_.erase(it);
            continue;
        }
        if (held != v.data && *held == *v.data) {
            v.data = std::move(held);
            return;
        }
        if (held == v.data)
            return;
        ++it;
    }
    bytesByHash_.emplace(h, v.data);
}

void Mixer::ownBytes(Voice& v) {
    if (v.data.use_count() > 1)
        v.data = std::make_shared<std::vector<std::uint8_t>>(*v.data);
}

std::size_t Mixer::heldSampleBytes() {
    std::lock_guard lock(mutex_);
    std::vector<const std::vector<std::uint8_t>*> seen;
    std::size_t bytes = 0;
    for (const auto& v : voices_)
        if (std::find(seen.begin(), seen.end(), v->data.get()) == seen.end()) {
            seen.push_back(v->data.get());
            bytes += v->data->size();
        }
    return bytes;
}

void Mixer::mixVoice(Voice& v, float* out, std::size_t frames) const {
    const std::uint64_t outRate = std::uint64_t(rate_);
    const std::uint64_t step = v.format.samplesPerSec / outRate;
    const std::uint64_t rem = v.format.samplesPerSec % outRate;
    for (std::size_t i = 0; i < frames && v.playing; ++i) {
        if (v.frame >= v.frames) {
            advanceVoice(v, 0);
            if (!v.playing)
                break;
        }
        float l = sampleOf(v, v.frame, 0);
        float r = sampleOf(v, v.frame, 1);
        if (v.phase != 0) {
            std::uint32_t next = v.frame + 1;
            if (next >= v.frames)
                next = v.looping ? 0 : v.frame;
            const float t = float(double(v.phase) / double(outRate));
            l += (sampleOf(v, next, 0) - l) * t;
            r += (sampleOf(v, next, 1) - r) * t;
        }
        out[i * 2] += l * v.gain;
        out[i * 2 + 1] += r * v.gain;
        // One output frame on; the end and the loop as advanceVoice handles them.
        std::uint64_t frame = v.frame + step;
        v.phase += rem;
        if (v.phase >= outRate) {
            v.phase -= outRate;
            ++frame;
        }
        moveTo(v, frame);
    }
}

void Mixer::mix(float* out, std::size_t frames) {
    std::fill(out, out + frames * 2, 0.0f);
    std::lock_guard lock(mutex_);
    for (const auto& v : voices_) {
        if (!v->playing)
            continue;
        if (v->locks > 0 || v->frames == 0)
            advanceVoice(*v, frames); // silent while its bytes are being written
        else
            mixVoice(*v, out, frames);
    }
    for (const auto& s : streams_)
        s->drainInto(out, frames);
    for (std::size_t i = 0; i < frames * 2; ++i)
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

// ---- Mixer: following the headless clock -------------------------------------------------------

namespace {
std::int64_t clockMicros() {
    Clock& c = clock();
    const std::int64_t n = c.performanceCounter();
    const std::int64_t f = c.performanceFrequency();
    if (f <= 0)
        return 0;
    return (n / f) * 1000000 + (n % f) * 1000000 / f;
}
} // namespace

void Mixer::syncToClock() {
    if (!pulledByClock_)
        return;
    const std::int64_t now = clockMicros();
    if (!synced_ || now < baseMicros_) {
        // First use, or a new clock was installed: start counting from here.
        synced_ = true;
        baseMicros_ = now;
        framesSinceBase_ = 0;
        return;
    }
    const std::int64_t target = (now - baseMicros_) * std::int64_t(rate_) / 1000000;
    std::int64_t due = target - framesSinceBase_;
    framesSinceBase_ = target;
    if (due <= 0)
        return;
    if (capture_) {
        constexpr std::int64_t kBlock = 4096;
        while (due > 0) {
            const std::size_t n = std::size_t(std::min(due, kBlock));
            scratch_.resize(n * 2);
            mix(scratch_.data(), n);
            captured_.insert(captured_.end(), scratch_.begin(), scratch_.end());
            due -= std::int64_t(n);
        }
        return;
    }
    std::lock_guard lock(mutex_);
    for (const auto& v : voices_)
        advanceVoice(*v, std::uint64_t(due));
    for (const auto& s : streams_)
        s->drainInto(nullptr, std::size_t(due));
}

void Mixer::setCapture(bool on) {
    syncToClock();
    capture_ = on;
}

std::vector<float> Mixer::takeCapture() {
    syncToClock();
    std::vector<float> out;
    out.swap(captured_);
    return out;
}

// ---- The shared output -------------------------------------------------------------------------

namespace {

std::mutex gOutputMutex;
std::weak_ptr<Mixer> gOutput;
/// The backend services the output was opened for.
const BackendServices* gOutputBackend = nullptr;

} // namespace

std::shared_ptr<Mixer> acquireOutput() {
    std::lock_guard lock(gOutputMutex);
    BackendServices& b = backendServices();
    if (auto existing = gOutput.lock(); existing && gOutputBackend == &b)
        return existing;
    std::shared_ptr<Mixer> made = b.audio().openOutput();
    if (made) {
        gOutput = made;
        gOutputBackend = &b;
    }
    return made;
}

} // namespace platform::audio
