/*
 * Plays one media file under the control of a caller that polls it. Nearly all progress happens in
 * update(), which the state, position, event and pump calls run first: it passes the media time to
 * the decoder and notices the end. The position is a base plus what has elapsed since, measured by
 * sound played or by the clock, and setBase() restarts that measurement at each change of state or
 * source. When the backend does not decode, there is no decoder and the end comes from
 * injectCompletion().
 */
#include "platform/media/Graph.h"

#include "platform/backend/Backend.h"
#include "platform/backend/MediaBackend.h"
#include "platform/base/CRuntime.h"
#include "platform/base/Clock.h"
#include "platform/base/Files.h"
#include "platform/base/Text.h"
#include "platform/media/Decoder.h"
#include "platform/window/Display.h"

#include <algorithm>
#include <filesystem>

namespace platform::media {

// Commands are recorded before their arguments and state are checked, so refused calls appear in
// the record too.
#define DW_RECORD(line) backend_->record(line)

// ---- Life and rendering ------------------------------------------------------------------------

Graph::Graph() : backend_(&backendServices().media()), decode_(backend_->decodes()) {
    backend_->graphCreated(*this);
}

Graph::~Graph() {
    backend_->graphDestroyed(*this);
    decoder_.reset();
}

// Succeeds once per graph. After a failure rendered_ stays false, so another file may be tried.
HRESULT Graph::renderFile(std::string_view path) {
    DW_RECORD("render " + cp1252ToUtf8(path));
    if (rendered_)
        return kErrorWrongState;
    const std::string resolved = resolvePath(path);
    HRESULT hr = backend_->checkFile(resolved);
    if (decode_ && SUCCEEDED(hr))
        hr = Decoder::open(resolved, &decoder_);
    if (SUCCEEDED(hr)) {
        rendered_ = true;
        name_ = std::string(path);
        // The volume may have been set before there was a stream, so it is applied here.
        if (decoder_ && decoder_->stream())
            decoder_->stream()->setGain(audio::gainFromVolume(volume_));
    }
    return hr;
}

// ---- Position ----------------------------------------------------------------------------------

double Graph::clockSeconds() const {
    Clock& c = clock();
    const std::int64_t f = c.performanceFrequency();
    return f > 0 ? double(c.performanceCounter()) / double(f) : 0.0;
}

// While not running the position is simply base_. With sound as master it follows the frames
// consumed: base 2.0 and 24000 frames since at 48000 Hz give 2.5. Otherwise the clock's advance
// since runStart_ is added, never less than zero.
double Graph::positionNow() {
    if (state_ != GraphState::Running)
        return base_;
    if (decoder_ && decoder_->soundIsMaster()) {
        const std::uint64_t played = decoder_->stream()->consumedFrames();
        return base_ + double(played - playedAtBase_) / double(decoder_->outputRate());
    }
    return base_ + std::max(0.0, clockSeconds() - runStart_);
}

// Restarts the position's measurement at `seconds`.
void Graph::setBase(double seconds) {
    // All three values change together, so whichever source positionNow() uses next starts
    // counting from this moment.
    base_ = seconds;
    runStart_ = clockSeconds();
    playedAtBase_ = decoder_ && decoder_->stream() ? decoder_->stream()->consumedFrames() : 0;
}

// Main-thread heartbeat of the graph. It can block briefly while the decoder catches up.
void Graph::update() {
    // Comes first because on the manually clocked output mixing is what advances the consumed
    // frames that positionNow() reads.
    if (decoder_)
        decoder_->settleAndMix();
    if (!rendered_ || completed_ || state_ != GraphState::Running) {
        // Keeps the decoder's clock current while paused, stopped or completed, though no end is
        // looked for.
        if (decoder_)
            decoder_->setClock(positionNow());
        return;
    }
    const double pos = positionNow();
    bool ended = headlessEnd_;
    if (decoder_) {
        decoder_->setClock(pos);
        const bool soundMaster = decoder_->soundIsMaster();
        // A decoder that fell behind the clock (a slow start, or a clock that jumped) gets a
        // moment to catch up, so the frame shown and the end reported match the position.
        if (!soundMaster && !decoder_->followsManualClock())
            decoder_->waitUntilDecoded(pos, 200);
        double end = 0.0;
        // A fully decoded file has not yet been fully played: with sound as master the queue must
        // also run empty, otherwise the position must reach the end time.
        if (decoder_->finished(&end))
            ended = ended || (soundMaster ? decoder_->stream()->queuedFrames() == 0 : pos >= end);
    }
    if (ended) {
        // Latches the end, so one completion event is queued until stop() or setPosition() clears
        // it.
        completed_ = true;
        events_.push_back(Event{kEventComplete});
        DW_RECORD("complete");
    }
}

// ---- Control -----------------------------------------------------------------------------------

HRESULT Graph::run() {
    DW_RECORD("run");
    if (!rendered_)
        return kErrorNotRendered;
    if (state_ == GraphState::Running)
        return S_OK;
    // The state is not Running yet, so this keeps the position and restarts the measurement, and
    // time spent paused is not counted.
    setBase(positionNow());
    state_ = GraphState::Running;
    if (decoder_) {
        decoder_->start();
        if (decoder_->stream())
            decoder_->stream()->setPaused(false);
    }
    // Brings the decoder's clock up to date at once instead of at the next poll.
    update();
    return S_OK;
}

HRESULT Graph::pause() {
    DW_RECORD("pause");
    if (!rendered_)
        return kErrorNotRendered;
    update();
    // Must precede the state change: afterwards positionNow() would return the old base_ and lose
    // what was played since.
    setBase(positionNow());
    state_ = GraphState::Paused;
    if (decoder_) {
        decoder_->start(); // prepares the first frames while paused
        if (decoder_->stream())
            decoder_->stream()->setPaused(true);
        decoder_->setClock(base_);
    }
    return S_OK;
}

// Does not rewind: the position reached is kept, and a later run() continues from it. The end
// flags are cleared so that the end can be reported again.
HRESULT Graph::stop() {
    DW_RECORD("stop");
    if (!rendered_)
        return kErrorNotRendered;
    update();
    setBase(positionNow());
    const bool wasStopped = state_ == GraphState::Stopped;
    state_ = GraphState::Stopped;
    completed_ = false;
    headlessEnd_ = false;
    if (decoder_) {
        if (decoder_->stream())
            decoder_->stream()->setPaused(true);
        // What was decoded ahead is dropped; playing goes on from the kept position.
        if (!wasStopped)
            decoder_->seek(base_);
    }
    return S_OK;
}

HRESULT Graph::getState(GraphState* state) {
    if (!state)
        return E_POINTER;
    update();
    *state = state_;
    return S_OK;
}

HRESULT Graph::setPosition(double seconds) {
    DW_RECORD("position " + formatC("%.3f", seconds));
    if (!rendered_)
        return kErrorNotRendered;
    // Written as a negation so that NaN is refused along with negative values. There is no upper
    // limit here.
    if (!(seconds >= 0.0))
        return E_INVALIDARG;
    // The queued sound is dropped first, so none of it counts as played from the new base.
    if (decoder_)
        decoder_->seek(seconds);
    setBase(seconds);
    completed_ = false;
    headlessEnd_ = false;
    return S_OK;
}

HRESULT Graph::getPosition(double* seconds) {
    if (!seconds)
        return E_POINTER;
    if (!rendered_)
        return kErrorNotRendered;
    update();
    double pos = positionNow();
    // The clock can run on past the end, so the reported value is limited when the length is
    // known.
    if (decoder_ && decoder_->duration() > 0.0)
        pos = std::min(pos, decoder_->duration());
    *seconds = pos;
    return S_OK;
}

HRESULT Graph::getDuration(double* seconds) {
    if (!seconds)
        return E_POINTER;
    if (!rendered_)
        return kErrorNotRendered;
    *seconds = decoder_ ? decoder_->duration() : 0.0;
    return S_OK;
}

HRESULT Graph::setVolume(std::int32_t v) {
    DW_RECORD("volume " + std::to_string(v));
    if (v < -10000 || v > 0)
        return E_INVALIDARG;
    // Kept even without a decoder, so getVolume() and a later renderFile() see it.
    volume_ = v;
    if (decoder_ && decoder_->stream())
        decoder_->stream()->setGain(audio::gainFromVolume(v));
    return S_OK;
}

HRESULT Graph::getVolume(std::int32_t* v) {
    if (!v)
        return E_POINTER;
    *v = volume_;
    return S_OK;
}

// ---- Events ------------------------------------------------------------------------------------

HRESULT Graph::getEvent(std::int32_t* code, std::intptr_t* param1, std::intptr_t* param2, int) {
    if (!code)
        return E_POINTER;
    // Needed before looking at the queue, since update() is what adds the completion event.
    update();
    if (events_.empty())
        return kErrorTimeout;
    *code = events_.front().code;
    if (param1)
        *param1 = 0;
    if (param2)
        *param2 = 0;
    events_.erase(events_.begin());
    return S_OK;
}

// Also only polls, whatever time-out is passed. It leaves the event in the queue, so getEvent()
// still delivers it.
HRESULT Graph::waitForCompletion(int, std::int32_t* code) {
    if (!code)
        return E_POINTER;
    update();
    *code = 0;
    if (state_ != GraphState::Running)
        return kErrorWrongState;
    if (!completed_)
        return kErrorTimeout;
    *code = kEventComplete;
    return S_OK;
}

void Graph::injectCompletion() {
    // Takes effect at the next update() while the graph is running; stop() and setPosition()
    // cancel it.
    headlessEnd_ = true;
}

// ---- Video -------------------------------------------------------------------------------------

bool Graph::hasVideo() const {
    // Without a decoder the contents are unknown, so a rendered graph reports both video and
    // sound.
    return decoder_ ? decoder_->hasVideo() : rendered_;
}
bool Graph::hasAudio() const {
    return decoder_ ? decoder_->hasAudio() : rendered_;
}

HRESULT Graph::getVideoSize(int* width, int* height) {
    if (!width || !height)
        return E_POINTER;
    if (!decoder_ || !decoder_->hasVideo())
        return kErrorNoVideo;
    *width = decoder_->width();
    *height = decoder_->height();
    return S_OK;
}

HRESULT Graph::setVideoWindow(const Rect& dest) {
    DW_RECORD("window " + std::to_string(dest.left) + " " + std::to_string(dest.top) + " " +
              std::to_string(dest.right) + " " + std::to_string(dest.bottom));
    if (!rendered_)
        return kErrorNotRendered;
    if (decoder_ && !decoder_->hasVideo())
        return kErrorNoVideo;
    window_ = dest;
    if (decoder_) {
        // From here on the clock, not the sound, measures the position.
        setBase(positionNow());
        decoder_->enableVideo();
    }
    return S_OK;
}

// Takes the newest due frame, then presents the last one held even when none was new, so the
// picture is redrawn on every call. An empty rectangle suppresses only the drawing; frames are
// still taken and observed.
void Graph::pump() {
    update();
    if (!decoder_ || !window_)
        return;
    VideoFrame f;
    if (decoder_->takeFrame(positionNow(), &f)) {
        frame_ = std::move(f.pixels);
        frameW_ = f.width;
        frameH_ = f.height;
        ++framesPresented_;
        // The observer gets a pointer into frame_, whose pixels the next frame replaces, and the
        // pitch in bytes.
        if (observer_)
            observer_(frame_.data(), frameW_, frameH_, frameW_ * 4);
    }
    if (!frame_.empty() && !window_->empty())
        window::presentFrame(frame_.data(), frameW_, frameH_, frameW_ * 4, &*window_);
}

void Graph::setFrameObserver(std::function<void(const std::uint32_t*, int, int, int)> observer) {
    observer_ = std::move(observer);
}

std::uint64_t Graph::audioFramesDecoded() const {
    return decoder_ ? decoder_->audioFramesDecoded() : 0;
}

bool Graph::waitForAudioDecoded(std::uint64_t frames, int timeoutMs) {
    return decoder_ && decoder_->waitForAudio(frames, timeoutMs);
}

} // namespace platform::media
