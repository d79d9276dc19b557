#include "platform/backend/AudioBackend.h"
#include "platform/backend/sdl/SdlServices.h"

#include <SDL.h>

namespace platform::sdl {

using audio::Mixer;

namespace {

void audioCallback(void* user, Uint8* stream, int len) {
    auto* mixer = static_cast<Mixer*>(user);
    mixer->mix(reinterpret_cast<float*>(stream), std::size_t(len) / (2 * sizeof(float)));
}

std::shared_ptr<Mixer> openDevice() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return nullptr;
    auto mixer = std::make_unique<Mixer>(48000, false);
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = audioCallback;
    want.userdata = mixer.get();
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID dev =
        SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (dev == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    mixer->setOutputRate(have.freq > 0 ? have.freq : 48000);
    // The device starts paused; closing it waits for a running callback to return, so the mixer
    // is deleted only after the callback can no longer reach it.
    std::shared_ptr<Mixer> shared(mixer.release(), [dev](Mixer* m) {
        SDL_CloseAudioDevice(dev);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        delete m;
    });
    SDL_PauseAudioDevice(dev, 0);
    return shared;
}

/// The default SDL audio device; nothing is recorded.
class SdlAudioBackend final : public audio::AudioBackend {
public:
    HRESULT beforeCreateDevice() override { return S_OK; }
    std::shared_ptr<Mixer> openOutput() override { return openDevice(); }
    void record(std::string) override {}
};

} // namespace

audio::AudioBackend& sdlAudioBackend() {
    // Never destroyed: a sound stopped during the process's own teardown still reaches it (a
    // destroyed one would be a call on an object that is no longer there).
    static SdlAudioBackend& backend = *new SdlAudioBackend;
    return backend;
}

} // namespace platform::sdl
