#include "platform/backend/AudioBackend.h"
#include "platform/backend/sdl/SdlServices.h"

#include <SDL.h>
#include <dlfcn.h>

namespace platform::sdl {

using audio::Mixer;

namespace {

void audioCallback(void* user, Uint8* stream, int len) {
    auto* mixer = static_cast<Mixer*>(user);
    mixer->mix(reinterpret_cast<float*>(stream), std::size_t(len) / (2 * sizeof(float)));
}

// The sound library's error reporter, as it declares it: source file, line, function, error code,
// then a printf format and its arguments.
using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);

void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

/// Keeps the ALSA library from printing its own error lines to the terminal: without a sound card
/// every probe SDL makes prints a dozen of them. SDL reports a device that cannot be opened
/// through its result, and the game writes that to its log. The library is looked up at run time
/// (SDL loads it the same way), so nothing is needed where it is not installed; it stays loaded
/// for the life of the process, since SDL's driver keeps using it and the reporter with it.
void quietAlsa() {
    static const bool done = [] {
        if (void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL)) {
            using SetHandler = int (*)(AlsaErrorHandler);
            if (auto set = reinterpret_cast<SetHandler>(dlsym(lib, "snd_lib_error_set_handler")))
                set(&ignoreAlsaError);
        }
        return true;
    }();
    (void)done;
}

std::shared_ptr<Mixer> openDevice() {
    quietAlsa();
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
