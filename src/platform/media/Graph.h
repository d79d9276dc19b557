#pragma once
// Media playback: one file (music or a video with sound) rendered into a graph that can be run,
// paused, stopped and positioned, with a volume, a state and an end-of-stream event.
//
// State rules the game relies on:
//   - renderFile() fails when the file is missing (kErrorFileNotFound) or holds nothing that can
//     be decoded (kErrorUnsupported); a rendered graph starts stopped at position 0;
//   - run() and pause() work from every state (pause() from stopped prepares the first frame);
//     stop() keeps the position; setPosition(0.0) rewinds;
//   - at the end of the file the graph stays running, posts kEventComplete once to getEvent()
//     and waitForCompletion() reports it, until it is stopped or positioned again;
//   - volumes are hundredths of a decibel, -10000 (silence) to 0 (full).
//
// Decoding (FFmpeg) runs on a thread of the layer; the sound goes into the same mixer as the
// sound buffers (audio/Mixer.h). A video is shown only once setVideoWindow() has given it a
// rectangle: the main thread calls pump() on every pass of its loop, which hands the frame that
// is due to platform::window::presentFrame(), scaled into the rectangle.
//
// Timing: a graph that shows video follows the current clock (platform::clock()); one that only
// plays sound follows the sound actually played by the output, so that a stalled main thread
// neither skips the music nor ends it early.
//
// Headless backend: nothing is decoded. renderFile() succeeds when the file exists (or returns
// what setHeadlessRenderResult() set), states, positions and volumes are recorded
// (headlessCalls() of platform/backend/headless/HeadlessMedia.h), the position follows the manual clock, and
// the end of the file is injected by a test (injectCompletion(), completeAllHeadless()).
//
// Threads: every member function is for the main thread.
#include "platform/base/Result.h"
#include "platform/base/Types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::media {

enum class GraphState : std::int32_t { Stopped = 0, Paused = 1, Running = 2 };

inline constexpr std::int32_t kEventComplete = 1;

inline constexpr HRESULT kErrorTimeout = static_cast<HRESULT>(0x80004004u);
inline constexpr HRESULT kErrorFileNotFound = static_cast<HRESULT>(0x80070002u);
inline constexpr HRESULT kErrorUnsupported = static_cast<HRESULT>(0x80040265u);
inline constexpr HRESULT kErrorNotRendered = static_cast<HRESULT>(0x8000FFFFu);
inline constexpr HRESULT kErrorWrongState = static_cast<HRESULT>(0x80040227u);
inline constexpr HRESULT kErrorNoVideo = static_cast<HRESULT>(0x80004002u);

class Decoder;
class MediaBackend;

class Graph {
public:
    /// An empty graph for the current backend.
    Graph();
    ~Graph();
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;

    /// Opens a file (path as the game spells it, cp1252; see platform::resolvePath) and prepares
    /// its sound and video. A graph renders one file once; a second call is kErrorWrongState.
    HRESULT renderFile(std::string_view path);

    HRESULT run();
    HRESULT pause();
    HRESULT stop();
    HRESULT getState(GraphState* state);

    /// Seconds from the start. A position past the end completes at once when running.
    HRESULT setPosition(double seconds);
    HRESULT getPosition(double* seconds);
    /// The file's length in seconds (0 when unknown).
    HRESULT getDuration(double* seconds);

    /// -10000 ... 0 hundredths of a decibel; other values are E_INVALIDARG.
    HRESULT setVolume(std::int32_t hundredthsDb);
    HRESULT getVolume(std::int32_t* hundredthsDb);

    /// The next event (kEventComplete, params 0) or kErrorTimeout when none is waiting. The
    /// time-out is not waited for: the intro polls with 0.
    HRESULT getEvent(std::int32_t* code, std::intptr_t* param1, std::intptr_t* param2, int timeoutMs);
    /// S_OK with *code = kEventComplete once the end has been reached; kErrorTimeout before;
    /// kErrorWrongState when the graph is not running. Does not wait.
    HRESULT waitForCompletion(int timeoutMs, std::int32_t* code);

    bool hasVideo() const;
    bool hasAudio() const;
    /// The video's size in pixels (kErrorNoVideo without a video stream).
    HRESULT getVideoSize(int* width, int* height);
    /// Shows the video in `dest` (client pixels of the main window) from now on.
    HRESULT setVideoWindow(const Rect& dest);

    /// Main-thread pass: brings position and events up to date and presents the frame that is
    /// due. Cheap when nothing is due; every state may call it.
    void pump();

    /// Headless: the end of the file is reached now (the next update posts kEventComplete).
    void injectCompletion();

    /// Test hook: called with every frame pump() presents (ARGB pixels, size, pitch in bytes).
    void setFrameObserver(std::function<void(const std::uint32_t*, int, int, int)> observer);
    /// Decoding statistics for tests: frames presented, sound frames handed to the mixer.
    std::uint64_t framesPresented() const { return framesPresented_; }
    std::uint64_t audioFramesDecoded() const;
    /// Test hook: waits (at most timeoutMs) until the decoder has handed at least `frames`
    /// sound frames to the mixer or reached the end. True when it has.
    bool waitForAudioDecoded(std::uint64_t frames, int timeoutMs);

private:
    void update();
    double clockSeconds() const;
    double positionNow();
    void setBase(double seconds);

    std::unique_ptr<Decoder> decoder_;
    bool rendered_ = false;
    /// The backend selected when the graph was made, and whether it decodes the file.
    MediaBackend* backend_ = nullptr;
    bool decode_ = false;
    std::string name_;
    GraphState state_ = GraphState::Stopped;
    std::int32_t volume_ = 0;

    // Position: base plus clock time since running started (or sound played since the base).
    double base_ = 0.0;
    double runStart_ = 0.0;
    std::uint64_t playedAtBase_ = 0;

    bool completed_ = false;
    bool headlessEnd_ = false;
    struct Event {
        std::int32_t code = 0;
    };
    std::vector<Event> events_;

    std::optional<Rect> window_;
    std::vector<std::uint32_t> frame_;
    int frameW_ = 0;
    int frameH_ = 0;
    std::uint64_t framesPresented_ = 0;
    std::function<void(const std::uint32_t*, int, int, int)> observer_;

    friend void completeAllHeadless();
};

} // namespace platform::media
