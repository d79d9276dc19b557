#pragma once
// Which backend the layer runs on. The game chooses once at start (sdl); tests choose headless.
// The choice installs one set of backend services (window, graphics, audio, media, keyboard);
// each service of the layer asks that set for its platform part and never tests which backend
// runs. Nothing above platform/ depends on the answer.
#include "platform/base/Clock.h"

#include <memory>

namespace platform {

namespace window {
class WindowBackend;
}
namespace gpu {
class GpuBackend;
}
namespace audio {
class AudioBackend;
}
namespace media {
class MediaBackend;
}
namespace input {
class InputBackend;
}

enum class Backend { Sdl, Headless };

/// The platform parts of every service for one backend. One set per backend lives for the whole
/// run, so its address tells a service whether the selection changed since it asked.
class BackendServices {
public:
    virtual ~BackendServices() = default;
    /// A new window backend for the process's window system.
    virtual std::unique_ptr<window::WindowBackend> makeWindowBackend() = 0;
    virtual gpu::GpuBackend& gpu() = 0;
    virtual audio::AudioBackend& audio() = 0;
    virtual media::MediaBackend& media() = 0;
    virtual input::InputBackend& input() = 0;
};

/// Selects the backend and its services. Headless installs a fresh ManualClock as the current
/// clock; Sdl installs the steady clock.
void selectBackend(Backend b);
Backend currentBackend();
/// The services of the selected backend.
BackendServices& backendServices();
/// The headless backend's manual clock (valid while the headless backend is selected).
ManualClock& manualClock();

} // namespace platform
