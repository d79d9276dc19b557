#pragma once
// The music player: one media file (the game's music track, a loose file) in a media graph, with
// its state, its volume in percent and its end. The hub owns the one player; the front end opens
// the track, plays it, restarts it at its end and sets its volume; the shell pauses it while the
// graphics device is lost and the input service while the window has no focus.
//
// States: kNoFile, kStopped, kPaused, kRunning. Each operation is allowed only in some states and
// answers its own wrong-state code otherwise (kErrorNotPlayable ... kErrorNoVolume); a failure of
// the graph is answered and leaves the state unchanged. Nothing is logged. Main thread only.
#include "platform/base/Result.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform::media {
class Graph;
}

class MusicPlayer {
public:
    static constexpr int kNoFile = 0;
    static constexpr int kStopped = 1;
    static constexpr int kPaused = 2;
    static constexpr int kRunning = 3;

    /// Wrong-state answers of play, pause, rewind, stop and setVolume.
    static constexpr HRESULT kErrorNotPlayable = static_cast<HRESULT>(0x80000000u);
    static constexpr HRESULT kErrorNotPausable = static_cast<HRESULT>(0x80000001u);
    static constexpr HRESULT kErrorNotRewindable = static_cast<HRESULT>(0x80000002u);
    static constexpr HRESULT kErrorNotStoppable = static_cast<HRESULT>(0x80000003u);
    static constexpr HRESULT kErrorNoVolume = static_cast<HRESULT>(0x80000004u);

    MusicPlayer();
    /// Releases the graph.
    ~MusicPlayer();
    MusicPlayer(const MusicPlayer&) = delete;
    MusicPlayer& operator=(const MusicPlayer&) = delete;

    /// Any state: drops the old graph and renders the file (path as the game spells it, relative
    /// to the working folder). S_OK and kStopped, or the render error and kNoFile.
    HRESULT open(const char* fileName);
    /// kStopped or kPaused -> kRunning.
    HRESULT play();
    /// kRunning or kStopped -> kPaused.
    HRESULT pause();
    /// kRunning or kPaused -> kStopped (the position is kept).
    HRESULT stop();
    /// Any state with a file: stop, then back to the start; answers the repositioning's result.
    HRESULT rewind();
    /// Any state with a file: volumeFromPercent(percent) to the graph.
    HRESULT setVolume(int percent);
    /// True only while running once the end of the file has been reached.
    bool isComplete();

    /// Releases the graph, forgets the name, kNoFile.
    HRESULT close();
    /// The graph's current volume in hundredths of a decibel.
    HRESULT getVolume(std::int32_t* hundredthsDb);

    /// 1000 x ln(percent / 100) in hundredths of a decibel, truncated and kept in -10000 ... 0;
    /// percentages of 0 or less are -10000 (silence).
    static std::int32_t volumeFromPercent(int percent);

    int getState() const { return state; }
    const std::string& getFileName() const { return fileName; }

private:
    /// The step of play, pause and stop: refused (that code) unless the state is one of the two
    /// allowed, E_FAIL without a graph, otherwise the graph's step, and the new state when it
    /// succeeds.
    HRESULT changeState(int allowedA, int allowedB, HRESULT refused,
                        HRESULT (platform::media::Graph::*step)(), int reached);

    std::unique_ptr<platform::media::Graph> graph;
    std::string fileName;
    int state = kNoFile;
};
