// Fuzz target of the effect compiler: any bytes compile or fail with a message, never crash,
// and whatever compiles also runs: every pass is shaded over a short span with nothing bound.
#include "platform/gpu/effect/ShaderEffect.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using platform::gpu::ShaderEffect;
    std::unique_ptr<ShaderEffect> fx;
    std::string errors;
    if (ShaderEffect::createFromMemory(nullptr, {data, size}, fx, &errors, "fuzz.fx") != 0)
        return 0;
    float u[5] = {0.f, 0.25f, 0.5f, 1.f, -3.f};
    float v[5] = {0.5f, 1e30f, -1e30f, 0.75f, 0.f};
    std::uint32_t out[5] = {};
    for (unsigned t = 0; t < fx->techniqueCount(); ++t) {
        fx->setTechnique(fx->technique(t));
        unsigned passes = 0;
        if (fx->begin(&passes, 0) != 0)
            continue;
        for (unsigned p = 0; p < passes; ++p) {
            fx->beginPass(p);
            if (auto state = fx->activePass())
                platform::gpu::runSpan(*state, 5, u, v, v, u, out);
            fx->endPass();
        }
        fx->end();
    }
    return 0;
}
