#pragma once
// The real backend's services: an SDL window, the display's modes, the SDL audio device, media
// decoded with FFmpeg, the keyboard through SDL's key states.
#include "platform/backend/Backend.h"

namespace platform::sdl {

BackendServices& sdlServices();

/// The parts with work of their own (SdlGpuBackend.cpp, SdlAudioBackend.cpp).
gpu::GpuBackend& sdlGpuBackend();
audio::AudioBackend& sdlAudioBackend();

} // namespace platform::sdl
