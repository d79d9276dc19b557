#pragma once
// The decoding half of a media graph: FFmpeg demuxing and decoding on a thread of its own.
// Sound is resampled to the output's rate (stereo float) and queued on a mixer stream; video
// frames are converted to ARGB and queued for the main thread, a few frames ahead.
//
// The decoder runs ahead of the media time the main thread reports (setClock) by a short lead,
// and keeps the sound queue filled; it waits on a condition variable otherwise. Seeks are
// requested by the main thread and carried out by the decoding thread, which drops what it had
// queued and skips decoded data before the target.
//
// Threads: open() and every other member are main-thread calls; the decoding thread is private.
#include "platform/audio/Mixer.h"
#include "platform/base/Result.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform::media {

struct VideoFrame {
    double pts = 0.0;
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; ///< width x height ARGB, pitch width * 4
};

class Decoder {
public:
    /// Opens a resolved UTF-8 path. kErrorFileNotFound / kErrorUnsupported on failure.
    static HRESULT open(const std::string& path, std::unique_ptr<Decoder>* out);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    bool hasAudio() const { return audioIndex_ >= 0; }
    bool hasVideo() const { return videoIndex_ >= 0; }
    int width() const { return width_; }
    int height() const { return height_; }
    double duration() const { return duration_; }
    /// The mixer stream the sound goes to, or null when there is no sound or no output.
    audio::MixerStream* stream() const { return stream_.get(); }
    /// True when the position should follow the sound played (sound, an output, no video shown).
    bool soundIsMaster() const;
    /// True when the output is the headless mixer, which only moves with the manual clock.
    bool followsManualClock() const;
    /// Headless output: waits until decoding has filled what it keeps ahead (or reached the
    /// end), then mixes up to the current clock, so that playback is the same on every run.
    void settleAndMix();
    int outputRate() const;

    /// Starts the decoding thread (once).
    void start();
    /// Decode video frames from now on (only after a window was given).
    void enableVideo();
    /// The media time (seconds) the main thread has reached.
    void setClock(double seconds);
    /// Drops everything queued and continues decoding from `seconds`.
    void seek(double seconds);

    /// The newest queued frame with pts <= t (older ones are dropped). False when none is due.
    bool takeFrame(double t, VideoFrame* out);
    /// Waits at most timeoutMs until decoding has reached media time t or the end.
    void waitUntilDecoded(double t, int timeoutMs);
    /// True once the whole file has been decoded; *end = the end time of what was decoded.
    bool finished(double* end) const;
    /// Sound frames handed to the mixer since open.
    std::uint64_t audioFramesDecoded() const { return audioFramesOut_.load(); }
    bool waitForAudio(std::uint64_t frames, int timeoutMs);

private:
    Decoder() = default;
    struct Impl;
    void threadMain();
    bool wantMoreLocked() const;
    void handleAudioFrame();
    void handleVideoFrame();

    std::unique_ptr<Impl> impl_;
    int audioIndex_ = -1;
    int videoIndex_ = -1;
    int width_ = 0;
    int height_ = 0;
    double duration_ = 0.0;
    std::shared_ptr<audio::Mixer> mixer_;
    std::shared_ptr<audio::MixerStream> stream_;

    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool quit_ = false;
    bool seekPending_ = false;
    double seekTarget_ = 0.0;
    bool eof_ = false;
    double clock_ = 0.0;
    double decodedUntil_ = 0.0; ///< media time decoded so far
    double endTime_ = 0.0;
    bool videoOn_ = false;
    std::deque<VideoFrame> frames_;
    std::atomic<std::uint64_t> audioFramesOut_{0};
};

} // namespace platform::media
