/*
 * Gathers the SDL window, graphics, sound, media and input backends behind one object, built on
 * the first call of sdlServices(). Each window backend is made anew and owned by the caller; the
 * others are lent by reference.
 */
#include "platform/backend/sdl/SdlServices.h"

#include "platform/backend/InputBackend.h"
#include "platform/backend/MediaBackend.h"
#include "platform/backend/sdl/SdlWindowBackend.h"
#include "platform/window/WindowSystem.h"

namespace platform::sdl {

namespace {

/// Files are decoded; nothing is recorded.
class SdlMediaBackend final : public media::MediaBackend {
public:
    void graphCreated(media::Graph&) override {}
    void graphDestroyed(media::Graph&) override {}
    bool decodes() override { return true; }
    // Succeeds for every name without opening the file, so S_OK does not show that it exists or
    // can be decoded.
    HRESULT checkFile(const std::string&) override { return S_OK; }
    void record(std::string) override {}
};

class SdlInputBackend final : public input::InputBackend {
public:
    HRESULT beforeCreateInput() override { return S_OK; }
};

class SdlServices final : public BackendServices {
public:
    std::unique_ptr<window::WindowBackend> makeWindowBackend() override { return makeSdlWindowBackend(); }
    gpu::GpuBackend& gpu() override { return sdlGpuBackend(); }
    audio::AudioBackend& audio() override { return sdlAudioBackend(); }
    media::MediaBackend& media() override { return mediaBackend; }
    input::InputBackend& input() override { return inputBackend; }

private:
    // Held by value, so references from media() and input() stay valid as long as this object.
    SdlMediaBackend mediaBackend;
    SdlInputBackend inputBackend;
};

} // namespace

BackendServices& sdlServices() {
    // Never destroyed, like the services it hands out.
    static SdlServices& services = *new SdlServices;
    return services;
}

} // namespace platform::sdl
