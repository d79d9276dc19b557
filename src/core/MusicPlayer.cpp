/*
 * Drives one media graph through a small state machine. A successful open leaves the player
 * stopped; play, pause and stop then pass through changeState, which checks the current state,
 * calls the graph and records the new state only on success. Volume and rewind need a loaded file
 * but no particular playing state.
 */
#include "core/MusicPlayer.h"

#include "platform/media/Graph.h"

#include <cmath>

namespace media = platform::media;

namespace {
// The wide name of the original interface held at most 260 characters.
constexpr std::size_t kMaxNameChars = 259;
} // namespace

// Constructor and destructor are defined here because the header only forward-declares Graph, and
// unique_ptr needs the complete type to delete it.
MusicPlayer::MusicPlayer() = default;

MusicPlayer::~MusicPlayer() = default;

// For example, 50 gives 1000 x ln(0.5) = -693.1, truncated to -693, and 1 gives -4605. 200 would
// give +693 and is cut to 0.
std::int32_t MusicPlayer::volumeFromPercent(int percent) {
    // ln(0) is minus infinity, whose conversion to an integer is undefined: silence directly.
    if (percent <= 0)
        return -10000;
    const float fraction = float(percent * 0.01);
    const float logarithm = std::log(fraction);
    const double v = std::trunc(1000.0 * double(logarithm));
    if (v < -10000.0)
        return -10000;
    if (v > 0.0)
        return 0;
    return std::int32_t(v);
}

// The old name is cleared before the argument is read, so name must not point into the string
// getFileName returns. After a failed render the new graph is kept, but the state stays kNoFile.
HRESULT MusicPlayer::open(const char* name) {
    graph.reset();
    fileName.clear();
    state = kNoFile;
    if (!name)
        return E_INVALIDARG;
    graph = std::make_unique<media::Graph>();
    const std::string path = std::string(name).substr(0, kMaxNameChars);
    const HRESULT hr = graph->renderFile(path);
    if (FAILED(hr))
        return hr;
    fileName = name;
    state = kStopped;
    return S_OK;
}

HRESULT MusicPlayer::changeState(int allowedA, int allowedB, HRESULT refused,
                                 HRESULT (platform::media::Graph::*step)(), int reached) {
    if (state != allowedA && state != allowedB)
        return refused;
    if (!graph)
        return E_FAIL;
    const HRESULT hr = (graph.get()->*step)();
    if (SUCCEEDED(hr))
        state = reached;
    return hr;
}

HRESULT MusicPlayer::play() {
    return changeState(kStopped, kPaused, kErrorNotPlayable, &platform::media::Graph::run, kRunning);
}

HRESULT MusicPlayer::pause() {
    return changeState(kRunning, kStopped, kErrorNotPausable, &platform::media::Graph::pause, kPaused);
}

HRESULT MusicPlayer::stop() {
    return changeState(kRunning, kPaused, kErrorNotStoppable, &platform::media::Graph::stop, kStopped);
}

HRESULT MusicPlayer::rewind() {
    if (state == kNoFile)
        return kErrorNotRewindable;
    if (!graph)
        return E_FAIL;
    // The result is ignored on purpose: an already stopped player answers kErrorNotStoppable, yet
    // the position must still be reset.
    stop();
    return graph->setPosition(0.0);
}

HRESULT MusicPlayer::setVolume(int percent) {
    if (state == kNoFile)
        return kErrorNoVolume;
    if (!graph)
        return E_FAIL;
    return graph->setVolume(volumeFromPercent(percent));
}

// Polls with a zero timeout, so it does not wait. The state stays kRunning at the end, so playing
// again takes rewind and then play.
bool MusicPlayer::isComplete() {
    if (state != kRunning || !graph)
        return false;
    std::int32_t code = 0;
    return graph->waitForCompletion(0, &code) == S_OK && code == media::kEventComplete;
}

HRESULT MusicPlayer::close() {
    graph.reset();
    fileName.clear();
    state = kNoFile;
    return S_OK;
}

HRESULT MusicPlayer::getVolume(std::int32_t* hundredthsDb) {
    if (!graph)
        return E_FAIL;
    if (!hundredthsDb)
        return E_POINTER;
    return graph->getVolume(hundredthsDb);
}
