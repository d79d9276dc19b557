#pragma once
// The wait for a message box that SDL shows from a process of its own, forked from this one: the
// caller is held until that process ends. A session that is logging out asks the program to end
// (SIGTERM, or SIGINT from a terminal) and cannot answer a box, so a box must not hold the program
// for ever after such a request: from the request on (from the box's start when the request came
// before it) the box is given a bounded wait, after which its process is ended and the caller
// goes on as after a box closed without an answer. A second request while the box shows ends it
// at once. A box that is over so (or lost: its window destroyed, its display gone; or its process
// ended by a signal that is no crash, as a terminal's Ctrl-C ends it with the whole process group,
// or a kill) is not shown again by SDL's fallbacks. The requests that came while the box showed are
// handed on to the handlers that were in place before, once the box is gone, so they take their
// usual course (SDL's turns them into its quit event). The box's process never outlives the
// program: it ends when the program ends, however that ends (a kill included). A crash of the
// box's process, which the waiting side cannot tell from a box that could not be shown, is said
// on stderr ("the message box's process crashed (signal 11)"). Main thread only (the box's
// process ends with the thread that forked it); one box at a time.
#include <atomic>
#include <chrono>
#include <sys/types.h>
#include <thread>

namespace platform::sdl {

class BoxWait {
public:
    /// How long a box stays up after a close request.
    static constexpr std::chrono::milliseconds kAfterCloseRequest{10000};

    /// Starts watching; made right before the box's process is forked. requestedBefore: a close
    /// request came before the box. bound: the wait after a request.
    explicit BoxWait(bool requestedBefore, std::chrono::milliseconds bound = kAfterCloseRequest);
    /// Stops watching once the box's process has ended, puts the signal handlers back and hands
    /// them the requests that came meanwhile.
    ~BoxWait();
    BoxWait(const BoxWait&) = delete;
    BoxWait& operator=(const BoxWait&) = delete;

    /// How a box's process ends that is over without an answer, and a fallback of SDL's that
    /// would bring such a box back (SDL's waiting side takes any code but 0 as a box that could
    /// not be shown).
    static constexpr int kBoxOverExitCode = 2;
    /// Called in a box's process whose box is gone (its window destroyed, its display lost),
    /// right before it ends: SDL's fallbacks for this box then end at once. Async-signal-safe.
    static void boxLost();

    /// True once the box's process was ended because of a close request.
    bool endedTheBox() const { return ended_.load(); }

    /// For tests of the wait's end: hold (null: none) is called by the request handler between
    /// reading the descriptor it wakes the watcher through and writing to it, so that a test can
    /// keep a handler there while the wait ends. It runs in a signal handler.
    static void setRequestHoldForTests(void (*hold)());

private:
    void watch(bool requestedBefore);

    std::chrono::milliseconds bound_;
    int pid_[2] = {-1, -1}; ///< the box's process says its id here as it starts
    std::atomic<bool> ended_{false};
    /// Set by the watcher as it begins to wait: the constructor returns only then.
    std::atomic<bool> watching_{false};
    std::thread watcher_;
};

} // namespace platform::sdl
