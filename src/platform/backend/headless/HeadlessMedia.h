#pragma once
// The headless backend's part of the media graph: the record of every call made on graphs, the
// result rendering returns, the end of every running graph on request, and real decoding for the
// tests that capture sound and pictures.
#include "platform/base/Result.h"

#include <optional>
#include <string>
#include <vector>

namespace platform::media {

class MediaBackend;

/// Every call made on headless graphs, one line each: "render intro.wmv", "run", "pause", "stop",
/// "position 0.000", "volume -693", "window 0 0 800 600", "complete".
std::vector<std::string> headlessCalls();
void clearHeadlessCalls();
/// Headless: renderFile() returns this code (nullopt: S_OK when the file exists).
void setHeadlessRenderResult(std::optional<HRESULT> hr);
/// Headless: every running graph reaches its end now.
void completeAllHeadless();
/// Headless: graphs created from now on decode for real (FFmpeg) into the headless mixer, so a
/// test can capture their sound and frames on the manual clock. Their position then follows
/// the sound mixed (or the clock, for a video shown), and their end comes from the file. Steps
/// of the clock must stay below half a second between graph calls (what decoding keeps ahead).
void setHeadlessDecoding(bool on);

/// The headless backend's MediaBackend.
MediaBackend& headlessMediaBackend();

} // namespace platform::media
