// FFmpeg decoding for media graphs.
//   1. opening: container, best sound and video streams, their decoders
//   2. the decoding thread: waiting, seeking, reading packets
//   3. sound: resampling into the mixer stream
//   4. video: conversion to ARGB and the frame queue
//   5. main-thread queries
#include "platform/media/Decoder.h"

#include "platform/media/Graph.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace platform::media {

namespace {
// How far decoding runs ahead of the media time, how many video frames wait at most, and how
// much sound the mixer queue keeps (seconds).
constexpr double kLead = 0.5;
// At 25 frames per second 8 frames last 0.32 s, so for such a video this limit stops decoding
// before the half-second lead is reached.
constexpr std::size_t kMaxFrames = 8;
constexpr double kSoundAhead = 0.5;
// This is four times the refill mark, 96000 frames at 48000 Hz. The queue can grow past the mark
// because video that still needs its lead keeps packets coming, and their sound is queued too.
constexpr double kSoundCapacity = 2.0;
} // namespace

// FFmpeg state for one open file. open() fills it before the thread exists; after that only the
// decoding thread touches the contexts and time fields, so they need no lock. Whatever the main
// thread must see is copied into Decoder members under mutex_.
struct Decoder::Impl {
    AVFormatContext* format = nullptr;
    AVCodecContext* audio = nullptr;
    AVCodecContext* video = nullptr;
    SwrContext* swr = nullptr;
    SwsContext* sws = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    AVRational audioBase{1, 1};
    AVRational videoBase{1, 1};
    double frameDuration = 0.04;
    double skipUntil = 0.0; // decoded data before this time is dropped (after a seek)
    // Each frame sets this to its own end, so a following frame without a timestamp continues
    // seamlessly.
    double nextAudio = 0.0; // when a frame has no timestamp
    double nextVideo = 0.0;
    // The furthest ends reached since the last seek; at the end of the file they give endTime_.
    double audioEnd = 0.0;
    double videoEnd = 0.0;
    // The resampler's current input.
    int swrRate = 0;
    // No real sample format is -1, and swr starts null, so the first sound frame builds the
    // resampler.
    int swrFormat = -1;
    int swrChannels = 0;
    std::vector<float> converted;

    // Runs on every failed open() as well, with some pointers still null; these FFmpeg free
    // functions accept that.
    ~Impl() {
        sws_freeContext(sws);
        swr_free(&swr);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&audio);
        avcodec_free_context(&video);
        avformat_close_input(&format);
    }
};

// ---- 1. Opening --------------------------------------------------------------------------------

namespace {

// Returns an opened decoder owned by the caller, or null when the codec is unknown or will not
// open. open() then simply treats the stream as absent, so a file with an undecodable sound track
// can still play its video.
AVCodecContext* openCodec(AVStream* s) {
    const AVCodec* codec = avcodec_find_decoder(s->codecpar->codec_id);
    if (!codec)
        return nullptr;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx)
        return nullptr;
    ctx->thread_count = 1;
    if (avcodec_parameters_to_context(ctx, s->codecpar) < 0 || avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return nullptr;
    }
    // Without the packet time base the decoder cannot interpret packet timestamps when it adjusts
    // them or works out best_effort_timestamp.
    ctx->pkt_timebase = s->time_base;
    return ctx;
}

// Converts stream ticks to seconds: 90000 ticks at a base of 1/90000 give 1.0. A missing timestamp
// gives -1.0, and callers test for below zero, so a truly negative timestamp is also replaced by
// their running estimate.
double seconds(std::int64_t ts, AVRational base) {
    return ts == AV_NOPTS_VALUE ? -1.0 : double(ts) * av_q2d(base);
}

} // namespace

// Builds the decoder in a local pointer and hands it over only at the end, so each early return
// frees all that was opened and leaves *out empty. No thread runs yet; start() creates it later.
HRESULT Decoder::open(const std::string& path, std::unique_ptr<Decoder>* out) {
    out->reset();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return kErrorFileNotFound;
    // The static initialiser runs once per process, as the FFmpeg log level is global.
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_ERROR);
        return true;
    }();
    (void)quiet;

    std::unique_ptr<Decoder> d(new Decoder());
    d->impl_ = std::make_unique<Impl>();
    Impl& im = *d->impl_;
    // The "file:" prefix keeps a name with a colon from being taken as a network address.
    const std::string url = "file:" + path;
    if (avformat_open_input(&im.format, url.c_str(), nullptr, nullptr) < 0)
        return kErrorUnsupported;
    if (avformat_find_stream_info(im.format, nullptr) < 0)
        return kErrorUnsupported;

    const int a = av_find_best_stream(im.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // audioIndex_ is set only once the codec has opened, so hasAudio() means the sound can be
    // decoded, not merely that a track exists.
    if (a >= 0 && (im.audio = openCodec(im.format->streams[a])) != nullptr) {
        d->audioIndex_ = a;
        im.audioBase = im.format->streams[a]->time_base;
    }
    // Takes the first video stream that has a usable size and whose decoder opens, going on to the
    // next when one does not qualify.
    for (unsigned i = 0; i < im.format->nb_streams; ++i) {
        AVStream* s = im.format->streams[i];
        // Cover pictures of music files are not a video.
        if (s->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || (s->disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        if (s->codecpar->width <= 0 || s->codecpar->height <= 0 || s->codecpar->width > 8192 ||
            s->codecpar->height > 8192)
            continue;
        if ((im.video = openCodec(s)) != nullptr) {
            d->videoIndex_ = int(i);
            im.videoBase = s->time_base;
            d->width_ = im.video->width;
            d->height_ = im.video->height;
            // The average rate is preferred and the container's base rate is the fallback. The
            // duration is the inverse, 25/1 giving 0.04 s, clamped so that odd headers cannot
            // yield a zero or huge step; with neither rate the default of 0.04 stays.
            const AVRational fr = s->avg_frame_rate.num > 0 ? s->avg_frame_rate : s->r_frame_rate;
            if (fr.num > 0 && fr.den > 0)
                im.frameDuration = std::clamp(av_q2d(av_inv_q(fr)), 0.001, 1.0);
            break;
        }
    }
    if (d->audioIndex_ < 0 && d->videoIndex_ < 0)
        return kErrorUnsupported;
    // The container counts in units of AV_TIME_BASE, so 2500000 is 2.5 s. An unknown length leaves
    // duration_ at 0.
    if (im.format->duration != AV_NOPTS_VALUE && im.format->duration > 0)
        d->duration_ = double(im.format->duration) / AV_TIME_BASE;

    im.packet = av_packet_alloc();
    im.frame = av_frame_alloc();
    if (!im.packet || !im.frame)
        return E_OUTOFMEMORY;

    // Without an output stream_ stays null; sound is then still decoded and counted, but queued
    // nowhere.
    if (d->hasAudio()) {
        d->mixer_ = audio::acquireOutput();
        if (d->mixer_) {
            d->stream_ = std::make_shared<audio::MixerStream>();
            d->stream_->setCapacity(std::size_t(kSoundCapacity * d->mixer_->outputRate()));
            // Paused before it joins the mixer, so nothing is consumed until the graph runs.
            d->stream_->setPaused(true);
            d->mixer_->addStream(d->stream_);
        }
    }
    *out = std::move(d);
    return S_OK;
}

// The thread must have ended before the stream leaves the mixer and before impl_ is freed, since
// it uses both. quit_ is set under the lock so that the thread cannot miss it between testing its
// condition and going to sleep.
Decoder::~Decoder() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable())
        thread_.join();
    if (mixer_ && stream_)
        mixer_->removeStream(stream_.get());
}

// Takes mutex_, which is not recursive, so it must not be called with the lock held. The answer
// changes when enableVideo() takes effect.
bool Decoder::soundIsMaster() const {
    std::lock_guard lock(mutex_);
    return stream_ && !videoOn_;
}

bool Decoder::followsManualClock() const {
    return mixer_ && mixer_->pulledByClock();
}

// On the manually clocked output, decoding is first allowed to settle and only then is sound
// mixed, so the amount mixed does not depend on thread timing. The wait ends after a second at the
// latest. The lock is released before mixing.
void Decoder::settleAndMix() {
    if (!followsManualClock())
        return;
    {
        std::unique_lock lock(mutex_);
        // Before start() nobody would fill the queues, and the wait would only run into its
        // time-out.
        if (thread_.joinable())
            cv_.wait_for(lock, std::chrono::milliseconds(1000),
                         [&] { return quit_ || (!seekPending_ && (eof_ || !wantMoreLocked())); });
    }
    mixer_->syncToClock();
}

int Decoder::outputRate() const {
    // The fallback gives the resampler and the frame counts a rate even when there is no output.
    return mixer_ ? mixer_->outputRate() : 48000;
}

void Decoder::start() {
    if (!thread_.joinable())
        thread_ = std::thread([this] { threadMain(); });
}

void Decoder::enableVideo() {
    std::lock_guard lock(mutex_);
    // Stays false for a file without usable video, so sound remains the master there.
    videoOn_ = videoIndex_ >= 0;
}

void Decoder::setClock(double t) {
    {
        std::lock_guard lock(mutex_);
        clock_ = t;
    }
    cv_.notify_all();
}

// Only posts the request and resets the shared state; threadMain() moves the file position later.
// Until it picks the request up, seekPending_ makes both frame handlers discard their results, so
// nothing decoded from the old position enters the queues just cleared. A second call before then
// replaces the target.
void Decoder::seek(double t) {
    {
        std::lock_guard lock(mutex_);
        seekPending_ = true;
        seekTarget_ = std::max(0.0, t);
        clock_ = seekTarget_;
        // Progress must be set back too: after a backward seek the old, higher value would make
        // wantMoreLocked() believe the lead is already filled.
        decodedUntil_ = seekTarget_;
        eof_ = false;
        frames_.clear();
        if (stream_)
            stream_->clear();
    }
    cv_.notify_all();
}

// ---- 2. The decoding thread --------------------------------------------------------------------

bool Decoder::wantMoreLocked() const {
    // Once the end is reached only seek() makes decoding resume, because it clears eof_.
    if (eof_)
        return false;
    // This comes before the sound test, so a full frame queue holds back sound as well;
    // takeFrame() makes room again.
    if (videoOn_ && frames_.size() >= kMaxFrames)
        return false;
    const double rate = double(outputRate());
    // At 48000 Hz sound counts as low below 24000 queued frames.
    const bool soundLow = stream_ && double(stream_->queuedFrames()) < kSoundAhead * rate;
    if (stream_ && !videoOn_)
        return soundLow; // the sound played is the clock
    // With video on, either need is enough to read on: the picture less than 0.5 s ahead of the
    // clock, or low sound.
    return decodedUntil_ < clock_ + kLead || soundLow;
}

// Each round either carries out a seek or reads one packet and decodes it. mutex_ is held only to
// look at the shared state, never during file access or decoding, so main-thread calls are not
// held up by them.
void Decoder::threadMain() {
    Impl& im = *impl_;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // The mixer drains the sound queue without telling anyone, hence the time-out.
            cv_.wait_for(lock, std::chrono::milliseconds(20),
                         [&] { return quit_ || seekPending_ || wantMoreLocked(); });
            if (quit_)
                return;
            if (seekPending_) {
                // Cleared before the slow work, so a seek requested meanwhile sets it again and is
                // handled in the next round.
                seekPending_ = false;
                const double target = seekTarget_;
                lock.unlock();
                const std::int64_t ts = std::int64_t(target * AV_TIME_BASE);
                // With the target as upper bound the file lands on a point at or before it. Stream
                // index -1 means the time is given in AV_TIME_BASE units.
                avformat_seek_file(im.format, -1, INT64_MIN, ts, ts, 0);
                // The flush discards frames from the old position, and it also makes a decoder
                // usable again after it was drained at the end of the file.
                if (im.audio)
                    avcodec_flush_buffers(im.audio);
                if (im.video)
                    avcodec_flush_buffers(im.video);
                if (im.swr)
                    swr_init(im.swr); // drops what the resampler held
                // The handlers use this to drop what lies between the landing point and the
                // target.
                im.skipUntil = target;
                im.nextAudio = target;
                im.nextVideo = target;
                im.audioEnd = target;
                im.videoEnd = target;
                continue;
            }
            if (!wantMoreLocked())
                continue;
        }
        const int r = av_read_frame(im.format, im.packet);
        if (r < 0) {
            // End of file (or an unreadable rest, which ends the file the same way): drain the
            // decoders, then report the end.
            if (im.audio && avcodec_send_packet(im.audio, nullptr) >= 0)
                while (avcodec_receive_frame(im.audio, im.frame) >= 0)
                    handleAudioFrame();
            if (im.video && avcodec_send_packet(im.video, nullptr) >= 0)
                while (avcodec_receive_frame(im.video, im.frame) >= 0)
                    handleVideoFrame();
            std::lock_guard lock(mutex_);
            // A seek posted during the draining has already cleared eof_; setting it now would
            // stop decoding at the new position.
            if (!seekPending_) {
                eof_ = true;
                // Video that was never shown does not lengthen playback.
                endTime_ = std::max(im.audioEnd, videoOn_ ? im.videoEnd : 0.0);
            }
            cv_.notify_all();
            continue;
        }
        AVCodecContext* ctx = nullptr;
        bool isAudio = false;
        if (im.packet->stream_index == audioIndex_) {
            ctx = im.audio;
            isAudio = true;
        } else if (im.packet->stream_index == videoIndex_) {
            // Video packets are thrown away until a window is given, which spares the decoding
            // work. A null ctx also covers packets of other streams.
            std::lock_guard lock(mutex_);
            if (videoOn_)
                ctx = im.video;
        }
        if (ctx && avcodec_send_packet(ctx, im.packet) >= 0) {
            while (avcodec_receive_frame(ctx, im.frame) >= 0) {
                if (isAudio)
                    handleAudioFrame();
                else
                    handleVideoFrame();
            }
        }
        // av_read_frame() hands over a reference with every packet, which has to be released even
        // when the packet was ignored.
        av_packet_unref(im.packet);
    }
}

// ---- 3. Sound ----------------------------------------------------------------------------------

void Decoder::handleAudioFrame() {
    // Converts the frame in im.frame to interleaved stereo float at the output rate and queues it.
    // The end times advance even for frames that are dropped or cannot be converted, so later
    // estimates stay in step.
    Impl& im = *impl_;
    AVFrame* f = im.frame;
    const int rate = outputRate();
    double pts = seconds(f->best_effort_timestamp, im.audioBase);
    if (pts < 0)
        pts = im.nextAudio;
    const double length = f->sample_rate > 0 ? double(f->nb_samples) / f->sample_rate : 0.0;
    im.nextAudio = pts + length;
    im.audioEnd = std::max(im.audioEnd, pts + length);

    if (f->sample_rate <= 0 || f->ch_layout.nb_channels <= 0) {
        av_frame_unref(f);
        return;
    }
    // The format may change within a stream, so the resampler is rebuilt whenever rate, sample
    // format or channel count differs from its current input.
    if (!im.swr || im.swrRate != f->sample_rate || im.swrFormat != f->format ||
        im.swrChannels != f->ch_layout.nb_channels) {
        swr_free(&im.swr);
        AVChannelLayout outLayout{};
        av_channel_layout_default(&outLayout, 2);
        AVChannelLayout inLayout{};
        // Some files give only a channel count; the resampler needs a real layout, so the usual
        // one for that count is assumed.
        if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&inLayout, f->ch_layout.nb_channels);
        else
            av_channel_layout_copy(&inLayout, &f->ch_layout);
        int ok = swr_alloc_set_opts2(&im.swr, &outLayout, AV_SAMPLE_FMT_FLT, rate, &inLayout,
                                     AVSampleFormat(f->format), f->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&inLayout);
        av_channel_layout_uninit(&outLayout);
        // Mono plays at full level on both sides, as the sound buffers do (the default mix
        // would lower a centre channel by 3 dB).
        const double monoToBoth[2] = {1.0, 1.0};
        if (ok >= 0 && f->ch_layout.nb_channels == 1)
            ok = swr_set_matrix(im.swr, monoToBoth, 1);
        if (ok < 0 || swr_init(im.swr) < 0) {
            // Leaves swr null, so the next frame tries to build it afresh.
            swr_free(&im.swr);
            av_frame_unref(f);
            return;
        }
        im.swrRate = f->sample_rate;
        im.swrFormat = f->format;
        im.swrChannels = f->ch_layout.nb_channels;
    }
    // An upper bound that includes samples the resampler still holds; the number actually written
    // is returned by the conversion.
    const int room = swr_get_out_samples(im.swr, f->nb_samples);
    if (room <= 0) {
        av_frame_unref(f);
        return;
    }
    im.converted.resize(std::size_t(room) * 2);
    std::uint8_t* outPlanes[1] = {reinterpret_cast<std::uint8_t*>(im.converted.data())};
    const int got = swr_convert(im.swr, outPlanes, room, const_cast<const std::uint8_t**>(f->extended_data),
                                f->nb_samples);
    av_frame_unref(f);
    if (got <= 0)
        return;
    // After a seek the decoder starts at a key point before the target: drop up to the target.
    std::size_t skip = 0;
    // For a target of 10.0 s, a frame at 9.984375 s and 48000 Hz, 750 output frames are skipped. A
    // frame wholly before the target is capped at its own size and adds nothing.
    if (pts < im.skipUntil)
        skip = std::min<std::size_t>(std::size_t(got), std::size_t((im.skipUntil - pts) * rate));
    // Locked only after the conversion. Testing seekPending_ and pushing under one lock keeps
    // seek() from clearing the queue between the two.
    std::lock_guard lock(mutex_);
    if (seekPending_)
        return;
    // Samples are interleaved in pairs, hence twice the frame count as the offset.
    if (stream_)
        stream_->push(im.converted.data() + skip * 2, std::size_t(got) - skip);
    audioFramesOut_.fetch_add(std::uint64_t(got) - skip);
    decodedUntil_ = std::max(decodedUntil_, pts + length);
    cv_.notify_all();
}

// ---- 4. Video ----------------------------------------------------------------------------------

void Decoder::handleVideoFrame() {
    Impl& im = *impl_;
    AVFrame* f = im.frame;
    double pts = seconds(f->best_effort_timestamp, im.videoBase);
    if (pts < 0)
        pts = im.nextVideo;
    im.nextVideo = pts + im.frameDuration;
    im.videoEnd = std::max(im.videoEnd, pts + im.frameDuration);
    // Compares the frame's end, not its start, so the picture visible at the target is kept: with
    // 0.04 s frames and a target of 10.0, one at 9.98 stays and one at 9.92 goes.
    if (pts + im.frameDuration <= im.skipUntil || f->width <= 0 || f->height <= 0) {
        av_frame_unref(f);
        return;
    }
    VideoFrame out;
    out.pts = pts;
    out.width = f->width;
    out.height = f->height;
    out.pixels.resize(std::size_t(f->width) * std::size_t(f->height));
    // Reuses the converter while size and format stay the same and replaces it otherwise. BGRA in
    // memory reads as ARGB in a little-endian 32-bit value.
    im.sws = sws_getCachedContext(im.sws, f->width, f->height, AVPixelFormat(f->format), f->width, f->height,
                                  AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    bool ok = im.sws != nullptr;
    if (ok) {
        std::uint8_t* dst[4] = {reinterpret_cast<std::uint8_t*>(out.pixels.data()), nullptr, nullptr,
                                nullptr};
        const int dstStride[4] = {f->width * 4, 0, 0, 0};
        ok = sws_scale(im.sws, f->data, f->linesize, 0, f->height, dst, dstStride) > 0;
    }
    av_frame_unref(f);
    if (!ok)
        return;
    std::lock_guard lock(mutex_);
    if (seekPending_)
        return;
    frames_.push_back(std::move(out));
    decodedUntil_ = std::max(decodedUntil_, pts);
    cv_.notify_all();
}

// ---- 5. Main-thread queries --------------------------------------------------------------------

bool Decoder::takeFrame(double t, VideoFrame* out) {
    std::lock_guard lock(mutex_);
    bool found = false;
    // With frames at 1.00, 1.04 and 1.08 queued and t = 1.05, the first is overwritten by the
    // second, which is returned; the third stays. The small tolerance absorbs rounding in the
    // clock. When nothing is due, *out is left alone.
    while (!frames_.empty() && frames_.front().pts <= t + 1e-6) {
        *out = std::move(frames_.front());
        frames_.pop_front();
        found = true;
    }
    if (found)
        cv_.notify_all();
    return found;
}

// Gives no result: it may also return on the time-out or a pending seek, so the caller has to
// check what it needs.
void Decoder::waitUntilDecoded(double t, int timeoutMs) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        // A full frame queue also counts: the main thread must take frames before more come.
        return eof_ || seekPending_ || decodedUntil_ >= t || (videoOn_ && frames_.size() >= kMaxFrames);
    });
}

bool Decoder::finished(double* end) const {
    std::lock_guard lock(mutex_);
    // Written even when the result is false; the value is meaningful only with true.
    if (end)
        *end = endTime_;
    return eof_ && !seekPending_;
}

// The end of the file also ends the wait, so the count is tested once more: a file too short for
// the request gives false.
bool Decoder::waitForAudio(std::uint64_t frames, int timeoutMs) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return eof_ || audioFramesOut_.load() >= frames;
    }) && audioFramesOut_.load() >= frames;
}

} // namespace platform::media
