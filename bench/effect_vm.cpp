// Pixel VM throughput: the sample blur, colour-grading and menu-blur effects shaded over a
// 1024 x 768 image on one thread, one span per row as the device's band workers run them. The
// counter "instructions" is the compiled program's length per pixel, "hash" a hash of the pixels
// shaded (the same with the native code, DW_VM_JIT=0 and DW_VM_PLAIN=1), and "lanes" the width of
// the native code that ran (16 with AVX-512, 8 with AVX2 or DW_VM_JIT_LANES=8; 0: interpreted).
#include "platform/ImageTexture.h"
#include "platform/gpu/effect/PixelJit.h"
#include "platform/gpu/effect/ShaderEffect.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using platform::gpu::ShaderEffect;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// The shaded image: noise, opaque.
effecttest::Image opaqueNoise() {
    effecttest::Image img = effecttest::noiseImage(kWidth, kHeight, 12345);
    for (auto& p : img.pixels)
        p |= 0xFF000000u;
    return img;
}

void shadeEffect(benchmark::State& state, const char* file) {
    std::unique_ptr<ShaderEffect> fx;
    std::string err;
    std::string path = std::string(DW_SOURCE_DIR) + "/data/files/Effekte/" + file;
    if (ShaderEffect::createFromFile(nullptr, path, fx, &err) != 0) {
        state.SkipWithError(err.c_str());
        return;
    }
    // Pixel offsets into texel offsets, as the post effects set them up.
    for (unsigned i = 0; fx->parameter(i) != 0; ++i) {
        const char* source = nullptr;
        if (fx->getString(fx->annotationByName(fx->parameter(i), "ConvertPixelsToTexels"), &source) != 0)
            continue;
        platform::gpu::EffectParameterDesc d;
        fx->parameterDesc(fx->parameterByName(source), &d);
        std::vector<platform::Vec4> v(d.bytes / 8);
        fx->getVectorArray(fx->parameterByName(source), v.data(), unsigned(v.size()));
        for (auto& e : v) {
            e.x /= kWidth;
            e.y /= kHeight;
        }
        fx->setVectorArray(fx->parameter(i), v.data(), unsigned(v.size()));
    }
    fx->setFloat(fx->parameterByName("g_Float_Param1"), 0.8f);
    fx->setFloat(fx->parameterByName("g_Float_Param2"), 0.6f);
    fx->setVector(fx->parameterByName("g_Vec4_Param1"), {1.0f, 0.9f, 0.8f, 1.2f});
    const effecttest::Image src = opaqueNoise();
    fx->setTexture(fx->parameterByName("g_Textur_SRC"), &src);
    fx->setTexture(fx->parameterByName("g_Textur_ORG"), &src);
    fx->begin(nullptr, 0);
    fx->beginPass(0);
    auto pass = fx->activePass();
    std::vector<float> u(kWidth), v(kWidth);
    for (int x = 0; x < kWidth; ++x)
        u[std::size_t(x)] = (x + 0.5f) / kWidth;
    std::vector<std::uint32_t> out(std::size_t(kWidth) * kHeight);
    platform::gpu::SpanScratch scratch;
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) {
            std::fill(v.begin(), v.end(), (y + 0.5f) / kHeight);
            platform::gpu::runSpan(*pass, kWidth, u.data(), v.data(), u.data(), v.data(),
                                   out.data() + std::size_t(y) * kWidth, scratch);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    fx->endPass();
    fx->end();
    const double pixels = double(kWidth) * kHeight;
    state.SetItemsProcessed(state.iterations() * std::int64_t(pixels));
    state.counters["Mpixel/s"] =
        benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["instructions"] = double(pass->program->code.size());
    std::uint64_t hash = 1469598103934665603ull;
    for (std::uint32_t p : out)
        hash = (hash ^ p) * 1099511628211ull;
    state.counters["hash"] = double(hash % 1000000007ull);
    state.counters["lanes"] = platform::gpu::jitActive() ? platform::gpu::jitLanes(*pass->program) : 0;
}

/// The benchmarks, in the order they run: each shades one sample effect file.
struct Shaded {
    const char* name;
    const char* file;
};
constexpr Shaded kShaded[] = {
    {"BM_BlurNineTaps", "Blur.fx"},
    // The passes of the menu blur, each over the whole image here.
    {"BM_Downsample", "Downsample.fx"},
    {"BM_BlurH", "BlurH.fx"},
    {"BM_MenuMix", "MenuMix.fx"},
    // The colour effects.
    {"BM_ColorGrade", "ColorGrade.fx"},
    {"BM_Saturate", "Saturate.fx"},
};

const bool kRegistered = [] {
    for (const Shaded& s : kShaded)
        benchmark::RegisterBenchmark(s.name, shadeEffect, s.file)->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace

BENCHMARK_MAIN();
