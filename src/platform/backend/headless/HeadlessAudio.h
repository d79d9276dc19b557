#pragma once
// The headless backend's part of the sound device: the record of every call made on devices and
// buffers, and the result a test makes device creation fail with.
#include "platform/base/Result.h"

#include <string>
#include <vector>

namespace platform::audio {

class AudioBackend;

/// Every sound-device and buffer call made on the headless backend, one line each, for example
/// "create device", "level 3", "create #1 bytes=8000 rate=8000 bits=8 channels=1", "lock #1",
/// "unlock #1", "play #1 once", "play #1 looping", "stop #1", "position #1 0", "volume #1 -1500",
/// "status #1", "cursor #1", "release #1".
std::vector<std::string> headlessCalls();
void clearHeadlessCalls();
/// Headless: when set, SoundDevice::create fails with that code (0 restores success).
void setHeadlessCreateResult(HRESULT hr);

/// The headless backend's AudioBackend: a mixer pulled by the manual clock at 48000 Hz.
AudioBackend& headlessAudioBackend();

} // namespace platform::audio
