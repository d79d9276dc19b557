#pragma once
// Timing lines for the start-up measurement script (bench/startup.py). With DW_STARTUP_REPORT set
// in the environment, stderr gets, on the first frame and then once a second:
//   "startup: frame 1 at <ns> ns, <ms> ms waited"
//   "startup: frame <n> at <ns> ns"
// <ns> is the steady clock (CLOCK_MONOTONIC) when the frame was shown; <ms> is the time the
// real clock spent in sleep() before it. Without the variable nothing is counted or written.

#include <cstdint>

namespace platform::startup {

/// Called by the real clock after it slept ms milliseconds. Any thread.
void noteSleep(std::uint32_t ms);

/// Called once a frame has been shown. Main thread.
void noteFrame();

} // namespace platform::startup
