#pragma once
// The mixer behind the one audio output of the process. It sums every playing sound buffer
// (a voice) and every streamed source (music and video sound) into interleaved stereo float
// frames at the output rate, resampling each voice from its own rate by linear interpolation,
// applying its gain, and clamping the sum to -1 ... 1 so that loud overlaps clip instead of
// wrapping.
//
// Threads: on the real backend the output device's callback thread calls mix(); the main thread
// starts, stops and queries voices, and a media decoding thread feeds streams. All voice state
// is guarded by the mixer's mutex; each stream has its own lock (always taken after the mixer's).
//
// On the headless backend nothing pulls the mixer by itself: syncToClock() mixes as many frames
// as the current clock (platform::clock()) has advanced since the last call, so playback follows
// the manual clock. The mixed frames can be captured for a test.
#include "platform/audio/WaveFormat.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace platform::audio {

/// Gain of a volume in hundredths of a decibel: 10^(v / 2000); -10000 and below is silence.
float gainFromVolume(std::int32_t hundredthsDb);

/// The play state of one sound buffer. The format never changes after creation; the bytes change
/// only while the buffer is locked; everything is guarded by the owning mixer's mutex.
struct Voice {
    WaveFormat format;
    /// The buffer's bytes (never null). Voices whose bytes are equal once written share one copy
    /// (Mixer::shareBytes); a lock for writing gives a voice a copy of its own first.
    std::shared_ptr<std::vector<std::uint8_t>> data = std::make_shared<std::vector<std::uint8_t>>();
    std::uint32_t frames = 0; ///< whole sample frames in data

    bool playing = false;
    bool looping = false;
    int locks = 0;           ///< while locked the voice is silent (its bytes are being written)
    std::uint32_t frame = 0; ///< play position in frames
    std::uint64_t phase = 0; ///< position between frames, in 1/outputRate of a source frame
    float gain = 1.0f;
};

/// A queue of stereo float frames at the output rate, fed by a decoder and drained by the mixer.
/// push() may be called from any thread; the mixer drains it in mix().
class MixerStream {
public:
    /// Appends frames (interleaved left/right). When more than capacity() frames would be held,
    /// the oldest are dropped: a stream that has fallen behind its clock skips, never grows.
    void push(const float* stereo, std::size_t frames);
    /// Drops everything queued.
    void clear();
    std::size_t queuedFrames() const;
    void setCapacity(std::size_t frames);
    std::size_t capacity() const;
    /// Gain applied while mixing (see gainFromVolume); paused streams are not drained.
    void setGain(float g) { gain_.store(g); }
    float gain() const { return gain_.load(); }
    void setPaused(bool p) { paused_.store(p); }
    bool paused() const { return paused_.load(); }
    /// Frames taken by the mixer since creation (for tests and statistics).
    std::uint64_t consumedFrames() const { return consumed_.load(); }
    /// Adds up to `frames` queued frames into `out` (times the gain), or only drops them when
    /// `out` is null. Called by the mixer.
    void drainInto(float* out, std::size_t frames);

private:
    mutable std::mutex mutex_;
    std::vector<float> ring_;  // capacity_ * 2 floats
    std::size_t capacity_ = 0; // frames
    std::size_t head_ = 0;     // first queued frame
    std::size_t count_ = 0;    // queued frames
    std::atomic<float> gain_{1.0f};
    std::atomic<bool> paused_{false};
    std::atomic<std::uint64_t> consumed_{0};
};

class Mixer {
public:
    /// A mixer producing stereo frames at `outputRate` Hz. pulledByClock: headless (see above).
    Mixer(int outputRate, bool pulledByClock);
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    int outputRate() const { return rate_; }
    bool pulledByClock() const { return pulledByClock_; }

    /// The mutex guarding every Voice of this mixer.
    std::mutex& mutex() { return mutex_; }
    void addVoice(const std::shared_ptr<Voice>& v);
    void removeVoice(const Voice* v);
    void addStream(const std::shared_ptr<MixerStream>& s);
    void removeStream(const MixerStream* s);

    /// With mutex() held, after v's bytes were written: when another voice of this mixer holds
    /// the same bytes, v shares that copy and lets its own go. A sound loaded into several
    /// buffers (one for each of its plays at the same time) thus holds its samples once.
    void shareBytes(Voice& v);
    /// With mutex() held, before v's bytes are written: v gets a copy of its own when it shares.
    static void ownBytes(Voice& v);
    /// The bytes of samples the voices hold, each shared copy counted once (for tests).
    std::size_t heldSampleBytes();

    /// Mixes `frames` stereo frames into `out` (overwritten) and advances every voice and stream.
    /// Any thread; on the real backend the device callback.
    void mix(float* out, std::size_t frames);

    /// Headless: mixes up to the current clock. Does nothing for a device-driven mixer.
    void syncToClock();

    /// Headless: keeps the frames mixed by syncToClock() (true), or advances without mixing.
    void setCapture(bool on);
    /// The frames captured so far (interleaved stereo), emptying the capture.
    std::vector<float> takeCapture();

    /// Used while opening: the rate the output device settled on.
    void setOutputRate(int rate) { rate_ = rate; }

private:
    void advanceVoice(Voice& v, std::uint64_t outFrames) const;
    void mixVoice(Voice& v, float* out, std::size_t frames) const;

    std::mutex mutex_;
    int rate_ = 44100;
    bool pulledByClock_ = false;
    std::vector<std::shared_ptr<Voice>> voices_;
    std::vector<std::shared_ptr<MixerStream>> streams_;
    /// The bytes shareBytes has seen, by a hash of their content.
    std::unordered_multimap<std::uint64_t, std::weak_ptr<std::vector<std::uint8_t>>> bytesByHash_;

    // Headless clock following.
    bool synced_ = false;
    std::int64_t baseMicros_ = 0;
    std::int64_t framesSinceBase_ = 0;
    bool capture_ = false;
    std::vector<float> captured_;
    std::vector<float> scratch_;
};

/// The process's one audio output: its mixer, shared by the sound device and every media graph.
/// Created on first use for the current backend (on the real backend it opens the default SDL
/// audio device, stereo float, at the device's preferred rate; headless it opens nothing and
/// runs at 48000 Hz). Returns null when the device cannot be opened. The device is closed when
/// the last holder lets go. Main thread.
std::shared_ptr<Mixer> acquireOutput();

} // namespace platform::audio
