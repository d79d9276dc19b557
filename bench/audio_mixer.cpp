// The cost of one output callback of the mixer: many sound buffers playing at once, at the
// output rate and resampled, into one block of stereo frames.
#include "platform/audio/SoundDevice.h"
#include "platform/backend/Backend.h"

#include <benchmark/benchmark.h>
#include <vector>

using namespace platform;
using namespace platform::audio;

static void MixVoices(benchmark::State& state) {
    selectBackend(Backend::Headless);
    std::unique_ptr<SoundDevice> device;
    SoundDevice::create(&device);
    const int voices = int(state.range(0));
    const bool resample = state.range(1) != 0;
    const WaveFormat f = WaveFormat::pcm(resample ? 1 : 2, resample ? 44100 : 48000, 16);
    std::vector<std::unique_ptr<SoundBuffer>> buffers;
    for (int i = 0; i < voices; ++i) {
        BufferDesc d;
        d.flags = kCapsControlVolume;
        d.bytes = 48000 * 4;
        d.format = &f;
        std::unique_ptr<SoundBuffer> b;
        device->createBuffer(d, &b);
        b->setVolume(-600);
        b->play(kPlayLooping);
        buffers.push_back(std::move(b));
    }
    std::vector<float> out(1024 * 2);
    for (auto _ : state) {
        device->mixer().mix(out.data(), 1024);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(MixVoices)->Args({1, 0})->Args({16, 0})->Args({16, 1})->Args({64, 1});

BENCHMARK_MAIN();
