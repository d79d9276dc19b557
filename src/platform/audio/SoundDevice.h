#pragma once
// Sound effects: a device on the default output and sound buffers that hold whole sounds in
// memory. A buffer is filled by locking it, writing the bytes and unlocking it; it plays from its
// current position, once or looping, at a volume in hundredths of a decibel.
//
// Buffer rules the game relies on:
//   - play() plays from the current position; play() on a playing buffer keeps it playing (only
//     the looping flag is taken over);
//   - a buffer played once stops by itself at its end, and its position is then 0 again, so it
//     can be replayed without rewinding;
//   - stop() keeps the position; setCurrentPosition(0) rewinds;
//   - getStatus() reports kStatusPlaying, with kStatusLooping while looping;
//   - volumes run from -10000 (silence) to 0 (full), gain 10^(v / 2000).
//
// All buffers of the process are mixed by the one audio output (Mixer.h). On the headless
// backend there is no device; every call first brings playback up to the current clock (bytes
// played = elapsed time x the format's byte rate), and every call is recorded (headlessCalls() of
// platform/backend/headless/HeadlessAudio.h).
//
// Threads: main thread only. The mixer reads the buffers on its own thread; the state is kept
// consistent by the mixer's lock.
#include "platform/audio/Mixer.h"
#include "platform/audio/WaveFormat.h"
#include "platform/base/Result.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::audio {

// Result codes of the sound device (the game only tests them for failure).
inline constexpr HRESULT kErrorNoDevice = static_cast<HRESULT>(0x88780078u);
inline constexpr HRESULT kErrorBadFormat = static_cast<HRESULT>(0x88780064u);
inline constexpr HRESULT kErrorControlUnavailable = static_cast<HRESULT>(0x8878001Eu);
inline constexpr HRESULT kErrorInvalidCall = static_cast<HRESULT>(0x88780032u);

// Cooperative levels accepted by setCooperativeLevel().
inline constexpr std::uint32_t kLevelNormal = 1;
inline constexpr std::uint32_t kLevelPriority = 2;
inline constexpr std::uint32_t kLevelExclusive = 3;
inline constexpr std::uint32_t kLevelWritePrimary = 4;

// Buffer capability flags (BufferDesc::flags).
inline constexpr std::uint32_t kCapsControlVolume = 0x80;

// play() flags, lock() flags, getStatus() bits.
inline constexpr std::uint32_t kPlayLooping = 1;
inline constexpr std::uint32_t kLockFromWriteCursor = 1;
inline constexpr std::uint32_t kLockEntireBuffer = 2;
inline constexpr std::uint32_t kStatusPlaying = 1;
inline constexpr std::uint32_t kStatusLooping = 4;

inline constexpr std::int32_t kVolumeMin = -10000;
inline constexpr std::int32_t kVolumeMax = 0;

/// What a buffer is created from. The format is copied; the caller keeps its own.
struct BufferDesc {
    std::uint32_t flags = 0;
    std::uint32_t bytes = 0;
    const WaveFormat* format = nullptr;
};

/// One sound held in memory. Made by SoundDevice::createBuffer; destroying it stops it and takes
/// it out of the mix (it may outlive the device). Main thread.
class SoundBuffer {
public:
    ~SoundBuffer();
    SoundBuffer(const SoundBuffer&) = delete;
    SoundBuffer& operator=(const SoundBuffer&) = delete;

    /// Gives write access to `bytes` bytes from `offset` (from the write cursor with
    /// kLockFromWriteCursor; the whole buffer with kLockEntireBuffer). A range that runs past the
    /// end wraps to the start as a second part (second/secondBytes may be null when no wrap is
    /// wanted: the first part is then cut at the end). The buffer is silent while locked.
    HRESULT lock(std::uint32_t offset, std::uint32_t bytes, void** first, std::uint32_t* firstBytes,
                 void** second, std::uint32_t* secondBytes, std::uint32_t flags);
    /// Ends a lock; the pointers are the ones lock() gave.
    HRESULT unlock(void* first, std::uint32_t firstBytes, void* second, std::uint32_t secondBytes);

    /// Starts (or keeps) playing from the current position; flags kPlayLooping or 0.
    HRESULT play(std::uint32_t flags);
    HRESULT stop();
    /// kStatusPlaying | kStatusLooping bits; 0 when stopped.
    HRESULT getStatus(std::uint32_t* status);
    /// Play and write cursor in bytes (both the same here). Either pointer may be null.
    HRESULT getCurrentPosition(std::uint32_t* play, std::uint32_t* write);
    /// Moves the play position (bytes, rounded down to a whole frame); past the end is refused.
    HRESULT setCurrentPosition(std::uint32_t bytes);
    /// kVolumeMin ... kVolumeMax; needs kCapsControlVolume at creation.
    HRESULT setVolume(std::int32_t hundredthsDb);
    HRESULT getVolume(std::int32_t* hundredthsDb);
    HRESULT getFormat(WaveFormat* out) const;

    std::uint32_t bytes() const { return std::uint32_t(voice_->data->size()); }
    /// A number unique in the process, used in the recorded calls.
    int id() const { return id_; }

private:
    friend class SoundDevice;
    SoundBuffer(std::shared_ptr<Mixer> mixer, std::shared_ptr<Voice> voice, std::uint32_t flags, int id);
    void sync();

    std::shared_ptr<Mixer> mixer_;
    std::shared_ptr<Voice> voice_;
    std::uint32_t flags_ = 0;
    std::int32_t volume_ = 0;
    int id_ = 0;
};

/// The sound device on the default output. Main thread.
class SoundDevice {
public:
    /// Opens the default output (shared with media playback, see acquireOutput()). Returns S_OK
    /// and the device, or kErrorNoDevice when there is no usable output.
    static HRESULT create(std::unique_ptr<SoundDevice>* out);
    ~SoundDevice();
    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;

    /// Accepts levels 1 ... 4 for any window (there is only one output here).
    HRESULT setCooperativeLevel(const void* window, std::uint32_t level);
    /// Creates a buffer of desc.bytes bytes (4 ... 0x0FFFFFFF) for PCM, 8-bit unsigned or 16-bit
    /// signed, mono or stereo, 100 ... 200000 Hz, with a consistent block alignment. Other
    /// formats give kErrorBadFormat, bad sizes or a missing format E_INVALIDARG.
    HRESULT createBuffer(const BufferDesc& desc, std::unique_ptr<SoundBuffer>* out);

    /// Headless: brings playback up to the current clock (the buffers' calls also do).
    void update();
    Mixer& mixer() { return *mixer_; }

private:
    explicit SoundDevice(std::shared_ptr<Mixer> mixer) : mixer_(std::move(mixer)) {}
    std::shared_ptr<Mixer> mixer_;
};

} // namespace platform::audio
